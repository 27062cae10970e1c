// The copy and the compare of a short value with the x86 string
// instructions, for the DOS image: a 386 in real mode moves and compares
// four bytes a repetition (REP MOVSD, REPE CMPSD), where a loop of its own
// takes several instructions for as many bytes. The operands are the
// pointers' offsets in the data segment (DS = ES), and the counts fit CX,
// as every value is shorter than 32 KB. The search for a control byte is
// the portable one, a word at a time.
#include <cstddef>

#include "runtime/block_copy.h"
#include "runtime/byte_scan.h"

namespace vorla {
namespace {

uint32_t LoadDword(const uint8_t* at) {
  uint32_t w = 0;
  __builtin_memcpy(&w, at, sizeof w);
  return w;
}

}  // namespace

// The whole dwords, then the one to three bytes left over. The string
// instructions store through `to`, which the checker does not see.
// NOLINTNEXTLINE(readability-non-const-parameter)
void CopyValueBytes(uint8_t* to, const uint8_t* from, uint16_t length, uint32_t, uint32_t) {
  uintptr_t dwords = length / 4u;
  const uintptr_t bytes = length & 3u;
  asm volatile(
      "rep movsl\n\t"
      "movl %k[bytes], %%ecx\n\t"
      "rep movsb"
      : "+D"(to), "+S"(from), "+c"(dwords)
      : [bytes] "r"(bytes)
      : "memory");
}

// Exact copies, one after the other: the bytes past the value are never
// read, so the first copy cannot change what the second reads.
void CopyValueBytesTwice(uint8_t* toA, uint8_t* toB, const uint8_t* from, uint16_t length,
                         uint32_t readable, uint32_t roomA, uint32_t roomB) {
  CopyValueBytes(toA, from, length, readable, roomA);
  CopyValueBytes(toB, from, length, readable, roomB);
}

// The whole dwords are compared by REPE CMPSD, the one to three bytes past
// them as the last dword of the value, which overlaps the ones before.
bool ValueBytesEqual(const uint8_t* a, const uint8_t* b, uint16_t length, uint32_t, uint32_t) {
  if (length < 4) {
    for (uint16_t i = 0; i < length; ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }
  const uint8_t* left = a;
  const uint8_t* right = b;
  uintptr_t count = length / 4u;
  bool same = false;
  asm volatile("repe cmpsl" : "+S"(left), "+D"(right), "+c"(count), "=@ccz"(same) : : "memory");
  if (!same) return false;
  if ((length & 3u) == 0) return true;
  return LoadDword(a + length - 4) == LoadDword(b + length - 4);
}

const uint8_t* FindControlByte(const uint8_t* from, const uint8_t* end, uint32_t) {
  return FindControlByteInWords(from, end);
}

}  // namespace vorla
