// The text a number is printed as: a sign position (a blank or "-"), the
// decimal digits without leading zeros, and one trailing blank.
#pragma once

#include <cstdint>

namespace vorla::console {

struct NumberText {
  uint8_t bytes[12] = {};  // the sign, up to 10 digits, the blank
  uint16_t length = 0;
};

// The number text of a 16-bit signed value: three bytes for 0 to 9, seven
// for -32768.
NumberText SignedNumberText(int16_t value);

// The number text of an unsigned count: its sign position is always a blank.
// The text stays valid until the next call.
const NumberText& CountText(uint32_t value);

}  // namespace vorla::console
