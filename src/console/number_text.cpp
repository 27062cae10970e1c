#include "console/number_text.h"

namespace vorla::console {
namespace {

// Fills text with sign, the digits of magnitude and the blank. Digits are
// made from the right; 16-bit division takes over once the value fits, as
// it is the cheaper one on the DOS target.
NumberText Compose(uint8_t sign, uint32_t magnitude) {
  uint8_t digits[10] = {};
  uint16_t count = 0;
  while (magnitude > 0xFFFF) {
    digits[count++] = static_cast<uint8_t>('0' + magnitude % 10);
    magnitude /= 10;
  }
  uint16_t small = static_cast<uint16_t>(magnitude);
  do {
    digits[count++] = static_cast<uint8_t>('0' + small % 10);
    small = static_cast<uint16_t>(small / 10);
  } while (small != 0);

  NumberText text;
  text.bytes[text.length++] = sign;
  while (count > 0) text.bytes[text.length++] = digits[--count];
  text.bytes[text.length++] = ' ';
  return text;
}

}  // namespace

NumberText SignedNumberText(int16_t value) {
  // Widened to 32 bits first, so that -32768 has a magnitude.
  const int32_t wide = value;
  if (wide < 0) return Compose('-', static_cast<uint32_t>(-wide));
  return Compose(' ', static_cast<uint32_t>(wide));
}

NumberText CountText(uint32_t value) {
  return Compose(' ', value);
}

}  // namespace vorla::console
