// Bytes below 20h (the control bytes) found a machine word at a time: the
// line reader looks for the bytes its rules act on, the console for bytes
// it must not copy as they are, and every one of those lies below 20h.
#pragma once

#include <cstddef>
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

namespace byte_scan {

using Word = uintptr_t;
inline constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

inline Word LoadWord(const uint8_t* at) {
  Word w = 0;
  __builtin_memcpy(&w, at, sizeof w);
  return w;
}

// Index within the word of the lowest byte BelowBlankMask marked.
inline unsigned FirstMarkedByte(Word mask) {
  if constexpr (sizeof(Word) == sizeof(unsigned long long)) {
    return static_cast<unsigned>(__builtin_ctzll(mask)) / 8;
  } else {
    return static_cast<unsigned>(__builtin_ctz(static_cast<unsigned>(mask))) / 8;
  }
}

// The quick test of the search: false when every byte of both words lies
// from 20h to 7Fh, as (w - 2020h...) | w then has no high bit set. It keeps
// few values alive, so that a processor of few registers holds them all.
inline bool OutsidePlainRange(Word w0, Word w1) {
  constexpr Word kBlanks = EveryByte<Word>(0x20);
  constexpr Word kHighBits = EveryByte<Word>(0x80);
  return ((((w0 - kBlanks) | w0) | ((w1 - kBlanks) | w1)) & kHighBits) != 0;
}

}  // namespace byte_scan

// The first byte below 20h from `from` up to end, or end when there is none,
// a machine word at a time; nothing past end is read.
inline const uint8_t* FindControlByteInWords(const uint8_t* from, const uint8_t* end) {
  using byte_scan::LoadWord;
  using byte_scan::Word;
  const uint8_t* at = from;
  // Two words a step while both hold only bytes from 20h to 7Fh, most of
  // the time; then exactly, from the first word the quick test stopped at.
  if (end - at >= static_cast<ptrdiff_t>(2 * sizeof(Word))) {
    const uint8_t* const last = end - 2 * sizeof(Word);
    while (!byte_scan::OutsidePlainRange(LoadWord(at), LoadWord(at + sizeof(Word)))) {
      at += 2 * sizeof(Word);
      if (at > last) break;
    }
  }
  while (end - at >= static_cast<ptrdiff_t>(sizeof(Word))) {
    const Word mask = BelowBlankMask(LoadWord(at));
    // On a big-endian machine the lowest marked byte is not the first in
    // memory: the word's bytes are looked at one by one below.
    if (mask != 0) {
      if constexpr (byte_scan::kLittleEndian) return at + byte_scan::FirstMarkedByte(mask);
      break;
    }
    at += sizeof(Word);
  }
  for (; at < end; ++at) {
    if (*at < 0x20) return at;
  }
  return end;
}

}  // namespace vorla
