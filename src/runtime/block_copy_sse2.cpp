// The copy and the compare of a short value on a processor with 16-byte
// vector instructions: a value of up to 64 (or 128) bytes, with a whole
// block readable (and, for the copy, writable) behind it, is moved or
// compared as one fixed block, so that neither costs a decision on its
// length beyond the block's. The search for a control byte looks at 16
// bytes at a time.
#include "runtime/block_copy.h"

namespace vorla {
namespace {

constexpr uint16_t kBlockBytes = 64;
constexpr uint16_t kDoubleBlockBytes = 2 * kBlockBytes;

using Bytes16 = uint8_t __attribute__((vector_size(16)));
using Chars16 = char __attribute__((vector_size(16)));

Bytes16 Load16(const uint8_t* at) {
  Bytes16 v;
  __builtin_memcpy(&v, at, sizeof v);
  return v;
}

unsigned Marks(Bytes16 flags) {
  return static_cast<uint16_t>(__builtin_ia32_pmovmskb128(reinterpret_cast<Chars16>(flags)));
}

template <unsigned kBytes>
void CopyBlock(uint8_t* to, const uint8_t* from) {
#pragma GCC unroll 8
  for (unsigned at = 0; at < kBytes; at += 16) {
    const Bytes16 v = Load16(from + at);
    __builtin_memcpy(to + at, &v, sizeof v);
  }
}

// Bit i of the answer is set when byte i of the 64-byte blocks at a and at
// b agree.
uint64_t SameBytes(const uint8_t* a, const uint8_t* b) {
  uint64_t same = 0;
#pragma GCC unroll 4
  for (unsigned at = 0; at < kBlockBytes; at += 16) {
    same |= uint64_t{Marks(Load16(a + at) == Load16(b + at))} << at;
  }
  return same;
}

// Bit i of the answer is set when byte i of v lies below 20h, as a byte
// with none of the three high bits does.
unsigned ControlBytes16(Bytes16 v) {
  return Marks((v & (Bytes16{} + 0xE0)) == Bytes16{});
}

// The same for the 64-byte block at `at`.
uint64_t ControlBytes(const uint8_t* at) {
  uint64_t marks = 0;
#pragma GCC unroll 4
  for (unsigned i = 0; i < kBlockBytes; i += 16)
    marks |= uint64_t{ControlBytes16(Load16(at + i))} << i;
  return marks;
}

// The bits of the first count bytes of a block (count 1 to 64).
uint64_t FirstBytes(unsigned count) {
  return count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
}

}  // namespace

void CopyValueBytes(uint8_t* to, const uint8_t* from, uint16_t length, uint32_t readable,
                    uint32_t room) {
  const uint32_t bound = readable < room ? readable : room;
  if (length <= kBlockBytes && bound >= kBlockBytes) {
    CopyBlock<kBlockBytes>(to, from);
  } else if (length <= kDoubleBlockBytes && bound >= kDoubleBlockBytes) {
    CopyBlock<kDoubleBlockBytes>(to, from);
  } else {
    __builtin_memcpy(to, from, length);
  }
}

bool ValueBytesEqual(const uint8_t* a, const uint8_t* b, uint16_t length, uint32_t readableA,
                     uint32_t readableB) {
  const uint32_t bound = readableA < readableB ? readableA : readableB;
  if (length <= kBlockBytes && bound >= kBlockBytes) {
    return (~SameBytes(a, b) & FirstBytes(length)) == 0;
  }
  if (length <= kDoubleBlockBytes && bound >= kDoubleBlockBytes) {
    return SameBytes(a, b) == ~uint64_t{0} &&
           (~SameBytes(a + kBlockBytes, b + kBlockBytes) & FirstBytes(length - kBlockBytes)) == 0;
  }
  return __builtin_memcmp(a, b, length) == 0;
}

const uint8_t* FindControlByte(const uint8_t* from, const uint8_t* end, uint32_t readable) {
  const uint8_t* at = from;
  // 64 bytes a step while a whole block lies within what may be read: a
  // line of fewer bytes takes one step, with no decision on its length.
  while (at < end && uint32_t(at - from) + kBlockBytes <= readable) {
    if (const uint64_t marks = ControlBytes(at); marks != 0) {
      const uint8_t* const found = at + __builtin_ctzll(marks);
      return found < end ? found : end;
    }
    at += kBlockBytes;
  }
  // Then 16 bytes a step, and the last few one by one.
  while (at < end && uint32_t(at - from) + 16 <= readable) {
    if (const unsigned marks = ControlBytes16(Load16(at)); marks != 0) {
      const uint8_t* const found = at + __builtin_ctz(marks);
      return found < end ? found : end;
    }
    at += 16;
  }
  for (; at < end; ++at) {
    if (*at < 0x20) return at;
  }
  return end;
}

}  // namespace vorla
