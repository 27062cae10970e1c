// The copy and the compare of a short value on a processor with 16-byte
// vector instructions: a value of up to 64 (or 128) bytes, with a whole
// block readable (and, for the copy, writable) behind it, is moved as one
// fixed block, so that the copy costs no decision on its length beyond the
// block's; one of up to 64 is compared as the pieces of 16 its length
// needs. The search for a control byte looks at 16 bytes at a time and
// stops at the first 16 that hold one.
#include <cstddef>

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

// Both copies of a block: every piece loaded before the first is stored.
template <unsigned kBytes>
void CopyBlockTwice(uint8_t* toA, uint8_t* toB, const uint8_t* from) {
  constexpr size_t kPieces = kBytes / 16;
  Bytes16 v[kPieces] = {};
#pragma GCC unroll 8
  for (size_t i = 0; i < kPieces; ++i) v[i] = Load16(from + i * 16);
#pragma GCC unroll 8
  for (size_t i = 0; i < kPieces; ++i) {
    __builtin_memcpy(toA + i * 16, &v[i], sizeof v[i]);
    __builtin_memcpy(toB + i * 16, &v[i], sizeof v[i]);
  }
}

// Copies the first kBytes from `from` and the kBytes that end at end
// (kBytes to 2 * kBytes), which overlap where end is below 2 * kBytes;
// every piece is loaded before the first is stored.
template <unsigned kBytes>
void CopyHeadAndTail(uint8_t* to, const uint8_t* from, unsigned end) {
  constexpr size_t kPieces = kBytes / 16;
  const unsigned tail = end - kBytes;
  Bytes16 v[2 * kPieces] = {};
#pragma GCC unroll 4
  for (size_t i = 0; i < kPieces; ++i) {
    v[i] = Load16(from + i * 16);
    v[i + kPieces] = Load16(from + tail + i * 16);
  }
#pragma GCC unroll 4
  for (size_t i = 0; i < kPieces; ++i) {
    __builtin_memcpy(to + i * 16, &v[i], sizeof v[i]);
    __builtin_memcpy(to + tail + i * 16, &v[i + kPieces], sizeof v[i + kPieces]);
  }
}

// Copies exactly length bytes (1 to 128): a head and a tail of the same
// size that together cover the value, 64, 32 or 16 bytes each (or 8, or 4).
void CopyExactly(uint8_t* to, const uint8_t* from, unsigned length) {
  if (length >= 16) {
    if (length >= 64) {
      CopyHeadAndTail<64>(to, from, length);
    } else if (length >= 32) {
      CopyHeadAndTail<32>(to, from, length);
    } else {
      CopyHeadAndTail<16>(to, from, length);
    }
  } else if (length >= 8) {
    uint64_t head = 0;
    uint64_t tail = 0;
    __builtin_memcpy(&head, from, 8);
    __builtin_memcpy(&tail, from + length - 8, 8);
    __builtin_memcpy(to, &head, 8);
    __builtin_memcpy(to + length - 8, &tail, 8);
  } else if (length >= 4) {
    uint32_t head = 0;
    uint32_t tail = 0;
    __builtin_memcpy(&head, from, 4);
    __builtin_memcpy(&tail, from + length - 4, 4);
    __builtin_memcpy(to, &head, 4);
    __builtin_memcpy(to + length - 4, &tail, 4);
  } else {
    for (unsigned i = 0; i < length; ++i) to[i] = from[i];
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
// that 1Fh taken from it, stopping at 0, leaves 0 does.
unsigned ControlBytes16(Bytes16 v) {
  const auto rest = reinterpret_cast<Bytes16>(__builtin_ia32_psubusb128(
      reinterpret_cast<Chars16>(v), reinterpret_cast<Chars16>(Bytes16{} + 0x1F)));
  return Marks(rest == Bytes16{});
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
  } else if (length <= kDoubleBlockBytes) {
    CopyExactly(to, from, length);
  } else {
    __builtin_memcpy(to, from, length);
  }
}

void CopyValueBytesTwice(uint8_t* toA, uint8_t* toB, const uint8_t* from, uint16_t length,
                         uint32_t readable, uint32_t roomA, uint32_t roomB) {
  const uint32_t rooms = roomA < roomB ? roomA : roomB;
  const uint32_t bound = readable < rooms ? readable : rooms;
  if (length <= kBlockBytes && bound >= kBlockBytes) {
    CopyBlockTwice<kBlockBytes>(toA, toB, from);
  } else if (length <= kDoubleBlockBytes && bound >= kDoubleBlockBytes) {
    CopyBlockTwice<kDoubleBlockBytes>(toA, toB, from);
  } else {
    CopyValueBytes(toA, from, length, readable, roomA);
    CopyValueBytes(toB, from, length, readable, roomB);
  }
}

bool ValueBytesEqual(const uint8_t* a, const uint8_t* b, uint16_t length, uint32_t readableA,
                     uint32_t readableB) {
  const uint32_t bound = readableA < readableB ? readableA : readableB;
  if (length <= kBlockBytes && bound >= kBlockBytes) {
    if (length <= 16) return (~Marks(Load16(a) == Load16(b)) & ((1u << length) - 1)) == 0;
    // The first 16 bytes and the 16 that end at length, or, from 32 bytes
    // on, the first 32 and the 32 that end at length: pieces that overlap
    // and together hold exactly the value.
    const unsigned last = length - 16u;
    Bytes16 same = (Load16(a) == Load16(b)) & (Load16(a + last) == Load16(b + last));
    if (length >= 32) {
      same &= (Load16(a + 16) == Load16(b + 16)) & (Load16(a + last - 16) == Load16(b + last - 16));
    }
    return Marks(same) == 0xFFFF;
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
