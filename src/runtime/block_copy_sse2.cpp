// The copy and the compare of a short value on a processor with 16-byte
// vector instructions: a value of up to 64 (or 128) bytes, with a whole
// block readable (and, for the copy, writable) behind it, is moved or
// compared as one fixed block, so that neither costs a decision on its
// length beyond the block's. The search for a control byte looks at 16
// bytes at a time and stops at the first 16 that hold one.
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
  const uint8_t* const readableEnd = from + readable;
  // 16 bytes a step, and a step's answer taken at once: a line's CR usually
  // lies within its first few steps. Four steps at a time while 64 bytes may
  // be read, so that the bounds are tested once for them.
  while (at < end && readableEnd - at >= kBlockBytes) {
#pragma GCC unroll 4
    for (unsigned i = 0; i < kBlockBytes; i += 16) {
      if (const unsigned marks = ControlBytes16(Load16(at + i)); marks != 0) {
        const uint8_t* const found = at + i + __builtin_ctz(marks);
        return found < end ? found : end;
      }
    }
    at += kBlockBytes;
  }
  while (at < end && readableEnd - at >= 16) {
    if (const unsigned marks = ControlBytes16(Load16(at)); marks != 0) {
      const uint8_t* const found = at + __builtin_ctz(marks);
      return found < end ? found : end;
    }
    at += 16;
  }
  if (at >= end) return end;
  // Fewer than 16 bytes may be read from at on: the last 16 that may be
  // read, which overlap the ones already looked at, with the marks of the
  // bytes before at shifted out.
  if (readable >= 16) {
    const uint8_t* const last = readableEnd - 16;
    const unsigned marks = ControlBytes16(Load16(last)) >> (at - last);
    if (marks == 0) return end;
    const uint8_t* const found = at + __builtin_ctz(marks);
    return found < end ? found : end;
  }
  for (; at < end; ++at) {
    if (*at < 0x20) return at;
  }
  return end;
}

}  // namespace vorla
