#include "console/number_text.h"

namespace vorla::console {
namespace {

// Fills text with sign, the digits of magnitude and the blank. The digits
// are counted first so that each goes straight to its place, made from the
// right; 16-bit division takes over once the value fits, as it is the
// cheaper one on the DOS target.
NumberText Compose(uint8_t sign, uint32_t magnitude) {
  uint16_t count = 1;
  for (uint32_t bound = 10; count < 10 && magnitude >= bound; bound *= 10) ++count;

  NumberText text;
  text.bytes[0] = sign;
  text.bytes[count + 1] = ' ';
  text.length = static_cast<uint16_t>(count + 2);
  uint16_t at = count;
  while (magnitude > 0xFFFF) {
    text.bytes[at--] = static_cast<uint8_t>('0' + magnitude % 10);
    magnitude /= 10;
  }
  uint16_t small = static_cast<uint16_t>(magnitude);
  do {
    text.bytes[at--] = static_cast<uint8_t>('0' + small % 10);
    small = static_cast<uint16_t>(small / 10);
  } while (small != 0);
  return text;
}

}  // namespace

NumberText SignedNumberText(int16_t value) {
  // Widened to 32 bits first, so that -32768 has a magnitude.
  const int32_t wide = value;
  if (wide < 0) return Compose('-', static_cast<uint32_t>(-wide));
  return Compose(' ', static_cast<uint32_t>(wide));
}

const NumberText& CountText(uint32_t value) {
  // The pass shows a count that grows by one each time: the text of the
  // count before it, counted up in place, costs a digit or two instead of a
  // division per digit.
  // nextValue is the one after the text's count; 0 before the first text
  // and after the largest count, as 0 is never counted up to. lastDigit is
  // where the text's last digit stands.
  static NumberText last;
  static uint32_t nextValue = 0;
  static uint16_t lastDigit = 0;
  if (value == nextValue && value != 0) {
    nextValue = value + 1;
    uint16_t at = lastDigit;
    if (last.bytes[at] != '9') {
      ++last.bytes[at];
      return last;
    }
    // A run of nines turns to zeros; the sign position's blank ends it.
    do {
      last.bytes[at--] = '0';
    } while (last.bytes[at] == '9');
    if (at > 0) {
      ++last.bytes[at];
    } else {
      // All nines: one digit more, a one followed by zeros.
      last.bytes[1] = '1';
      last.bytes[last.length - 1] = '0';
      last.bytes[last.length] = ' ';
      ++last.length;
      ++lastDigit;
    }
    return last;
  }
  last = Compose(' ', value);
  nextValue = value + 1;
  lastDigit = static_cast<uint16_t>(last.length - 2);
  return last;
}

}  // namespace vorla::console
