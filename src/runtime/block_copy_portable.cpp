// The copy and the compare of a short value, byte-exact: nothing is read or
// written past the value's length. The compare and the search take a
// machine word at a time (4 bytes on DOS), which is what makes them cheap
// on a 16-bit processor as well.
#include <cstddef>

#include "runtime/block_copy.h"
#include "runtime/byte_scan.h"

namespace vorla {
namespace {

using Word = uintptr_t;
constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

Word LoadWord(const uint8_t* at) {
  Word w = 0;
  __builtin_memcpy(&w, at, sizeof w);
  return w;
}

// Index within the word of the lowest byte BelowBlankMask marked.
unsigned FirstMarkedByte(Word mask) {
  if constexpr (sizeof(Word) == sizeof(unsigned long long)) {
    return static_cast<unsigned>(__builtin_ctzll(mask)) / 8;
  } else {
    return static_cast<unsigned>(__builtin_ctz(static_cast<unsigned>(mask))) / 8;
  }
}

// The quick test of the search: false when every byte of both words lies
// from 20h to 7Fh, as (w - 2020h...) | w then has no high bit set. It keeps
// few values alive, so that a processor of few registers holds them all.
bool OutsidePlainRange(Word w0, Word w1) {
  constexpr Word kBlanks = EveryByte<Word>(0x20);
  constexpr Word kHighBits = EveryByte<Word>(0x80);
  return ((((w0 - kBlanks) | w0) | ((w1 - kBlanks) | w1)) & kHighBits) != 0;
}

}  // namespace

void CopyValueBytes(uint8_t* to, const uint8_t* from, uint16_t length, uint32_t, uint32_t) {
  __builtin_memcpy(to, from, length);
}

bool ValueBytesEqual(const uint8_t* a, const uint8_t* b, uint16_t length, uint32_t, uint32_t) {
  const uint8_t* const end = a + length;
  // Two words a step while both fit, then one word, then the bytes left.
  while (end - a >= static_cast<ptrdiff_t>(2 * sizeof(Word))) {
    const Word differ =
        (LoadWord(a) ^ LoadWord(b)) | (LoadWord(a + sizeof(Word)) ^ LoadWord(b + sizeof(Word)));
    if (differ != 0) return false;
    a += 2 * sizeof(Word);
    b += 2 * sizeof(Word);
  }
  if (end - a >= static_cast<ptrdiff_t>(sizeof(Word))) {
    if (LoadWord(a) != LoadWord(b)) return false;
    a += sizeof(Word);
    b += sizeof(Word);
  }
  for (; a != end; ++a, ++b) {
    if (*a != *b) return false;
  }
  return true;
}

const uint8_t* FindControlByte(const uint8_t* from, const uint8_t* end, uint32_t) {
  const uint8_t* at = from;
  // Two words a step while both hold only bytes from 20h to 7Fh, most of
  // the time; then exactly, from the first word the quick test stopped at.
  if (end - at >= static_cast<ptrdiff_t>(2 * sizeof(Word))) {
    const uint8_t* const last = end - 2 * sizeof(Word);
    while (!OutsidePlainRange(LoadWord(at), LoadWord(at + sizeof(Word)))) {
      at += 2 * sizeof(Word);
      if (at > last) break;
    }
  }
  while (end - at >= static_cast<ptrdiff_t>(sizeof(Word))) {
    const Word mask = BelowBlankMask(LoadWord(at));
    // On a big-endian machine the lowest marked byte is not the first in
    // memory: the word's bytes are looked at one by one below.
    if (mask != 0) {
      if constexpr (kLittleEndian) return at + FirstMarkedByte(mask);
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
