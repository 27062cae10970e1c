// The copy and the compare of a short value, byte-exact: nothing is read or
// written past the value's length. The compare and the search take a
// machine word at a time (4 bytes on DOS), which is what makes them cheap
// on a 16-bit processor as well.
#include <cstddef>

#include "runtime/block_copy.h"
#include "runtime/byte_scan.h"

namespace vorla {

using byte_scan::LoadWord;
using byte_scan::Word;

void CopyValueBytes(uint8_t* to, const uint8_t* from, uint16_t length, uint32_t, uint32_t) {
  __builtin_memcpy(to, from, length);
}

// Exact copies, one after the other: the bytes past the value are never
// read, so the first copy cannot change what the second reads.
void CopyValueBytesTwice(uint8_t* toA, uint8_t* toB, const uint8_t* from, uint16_t length,
                         uint32_t readable, uint32_t roomA, uint32_t roomB) {
  CopyValueBytes(toA, from, length, readable, roomA);
  CopyValueBytes(toB, from, length, readable, roomB);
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
  return FindControlByteInWords(from, end);
}

}  // namespace vorla
