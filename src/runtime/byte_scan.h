// Bytes below 20h (the control bytes) found a machine word at a time: the
// line reader looks for the bytes its rules act on, the console for bytes
// it must not copy as they are, and every one of those lies below 20h.
#pragma once

#include <cstdint>

namespace vorla {

// A word with every byte set to b.
template <typename Word>
constexpr Word EveryByte(uint8_t b) {
  return static_cast<Word>(~Word{0} / 0xFF * b);
}

// Sets bit 7 of the bytes of w that lie below 20h. The answer is non-zero
// exactly when w holds such a byte, and exact up to the least significant
// one marked (the first in memory on a little-endian machine); above it a
// byte may be marked by the borrow.
template <typename Word>
constexpr Word BelowBlankMask(Word w) {
  return static_cast<Word>((w - EveryByte<Word>(0x20)) & ~w & EveryByte<Word>(0x80));
}

static_assert(BelowBlankMask<uint32_t>(0x41204142u) == 0);
static_assert(BelowBlankMask<uint32_t>(0x4142430Du) == 0x80u);
static_assert(BelowBlankMask<uint32_t>(0x001F2041u) != 0);

}  // namespace vorla
