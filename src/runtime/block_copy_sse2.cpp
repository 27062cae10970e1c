// The copy and the compare of a short value on a processor with 16-byte
// vector instructions: a value of up to 64 bytes, with a whole block
// readable (and, for the copy, writable) behind it, is moved or compared as
// one fixed 64-byte block, so that neither costs a decision on its length.
#include "runtime/block_copy.h"

namespace vorla {
namespace {

constexpr uint16_t kBlockBytes = 64;

using Bytes16 = uint8_t __attribute__((vector_size(16)));
using Chars16 = char __attribute__((vector_size(16)));

void CopyBlock(uint8_t* to, const uint8_t* from) {
  for (unsigned at = 0; at < kBlockBytes; at += 16) {
    Bytes16 v;
    __builtin_memcpy(&v, from + at, sizeof v);
    __builtin_memcpy(to + at, &v, sizeof v);
  }
}

// Bit i of the answer is set when byte i of the blocks at a and at b agree.
uint64_t SameBytes(const uint8_t* a, const uint8_t* b) {
  uint64_t same = 0;
  for (unsigned at = 0; at < kBlockBytes; at += 16) {
    Bytes16 x;
    Bytes16 y;
    __builtin_memcpy(&x, a + at, sizeof x);
    __builtin_memcpy(&y, b + at, sizeof y);
    const Bytes16 equal = x == y;
    const auto marks =
        static_cast<uint16_t>(__builtin_ia32_pmovmskb128(reinterpret_cast<Chars16>(equal)));
    same |= uint64_t{marks} << at;
  }
  return same;
}

}  // namespace

void CopyValueBytes(uint8_t* to, const uint8_t* from, uint16_t length, uint32_t readable,
                    uint32_t room) {
  if (length <= kBlockBytes && readable >= kBlockBytes && room >= kBlockBytes) {
    CopyBlock(to, from);
  } else {
    __builtin_memcpy(to, from, length);
  }
}

bool ValueBytesEqual(const uint8_t* a, const uint8_t* b, uint16_t length, uint32_t readableA,
                     uint32_t readableB) {
  if (length <= kBlockBytes && readableA >= kBlockBytes && readableB >= kBlockBytes) {
    const uint64_t wanted = length >= 64 ? ~uint64_t{0} : (uint64_t{1} << length) - 1;
    return (~SameBytes(a, b) & wanted) == 0;
  }
  return __builtin_memcmp(a, b, length) == 0;
}

}  // namespace vorla
