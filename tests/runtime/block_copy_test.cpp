// The byte operations with a variant per processor, each against the plain
// answer: every length around the block sizes, with exactly the bytes the
// bounds allow (the sanitizer build catches a read or write past them), and
// bytes past the value that must not change the answer. The same cases run
// on the host's variant (runtime_tests), on the portable one
// (block_copy_portable_tests) and, on an x86 host, on the string-instruction
// one, the DOS image's (block_copy_i386_tests).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runtime/block_copy.h"

#ifndef VORLA_BLOCK_COPY_SUITE
#define VORLA_BLOCK_COPY_SUITE BlockCopy
#endif

namespace {

const std::vector<uint16_t> kLengths = {1,  2,  3,  4,  5,  7,  8,  9,   15,  16,  17,  31, 32,
                                        33, 47, 48, 49, 63, 64, 65, 100, 127, 128, 129, 200};

// Bounds for a value of length bytes: exactly its length, a little more,
// and enough for each block size.
std::vector<uint32_t> BoundsFor(uint16_t length) {
  return {length, length + 7u, 64u > length ? 64u : length, 128u > length ? 128u : length,
          length + 300u};
}

std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
  return bytes;
}

TEST(VORLA_BLOCK_COPY_SUITE, CopyMovesTheValueAndStaysWithinTheBounds) {
  for (const uint16_t length : kLengths) {
    for (const uint32_t readable : BoundsFor(length)) {
      for (const uint32_t room : BoundsFor(length)) {
        SCOPED_TRACE(testing::Message() << length << " " << readable << " " << room);
        const std::vector<uint8_t> from = Pattern(readable, 3);
        std::vector<uint8_t> to(room, 0xEE);
        vorla::CopyValueBytes(to.data(), from.data(), length, readable, room);
        EXPECT_TRUE(std::equal(from.begin(), from.begin() + length, to.begin()));
      }
    }
  }
}

// Both copies hold the value, each within its own room; the second may lie
// just past the value, over bytes the first copy's block reads.
TEST(VORLA_BLOCK_COPY_SUITE, CopyTwiceMovesTheValueToBothPlaces) {
  for (const uint16_t length : kLengths) {
    for (const uint32_t readable : BoundsFor(length)) {
      for (const uint32_t room : BoundsFor(length)) {
        SCOPED_TRACE(testing::Message() << length << " " << readable << " " << room);
        const std::vector<uint8_t> value = Pattern(length, 3);
        std::vector<uint8_t> from = Pattern(readable, 3);
        std::vector<uint8_t> toA(room, 0xEE);
        std::vector<uint8_t> toB(room + 1, 0xEE);
        vorla::CopyValueBytesTwice(toA.data(), toB.data() + 1, from.data(), length, readable, room,
                                   room);
        EXPECT_TRUE(std::equal(value.begin(), value.end(), toA.begin()));
        EXPECT_TRUE(std::equal(value.begin(), value.end(), toB.begin() + 1));
        // The second copy straight after the value, in the bytes read past it.
        std::vector<uint8_t> joined = Pattern(length + room, 3);
        vorla::CopyValueBytesTwice(toA.data(), joined.data() + length, joined.data(), length,
                                   length + room, room, room);
        EXPECT_TRUE(std::equal(value.begin(), value.end(), toA.begin()));
        EXPECT_TRUE(std::equal(value.begin(), value.end(), joined.begin() + length));
      }
    }
  }
}

TEST(VORLA_BLOCK_COPY_SUITE, CompareLooksAtTheValueOnly) {
  for (const uint16_t length : kLengths) {
    for (const uint32_t readable : BoundsFor(length)) {
      SCOPED_TRACE(testing::Message() << length << " " << readable);
      const std::vector<uint8_t> a = Pattern(readable, 11);
      std::vector<uint8_t> b = a;
      // Past the value the bytes differ: the answer must not see them.
      for (size_t i = length; i < b.size(); ++i) b[i] = static_cast<uint8_t>(~b[i]);
      EXPECT_TRUE(vorla::ValueBytesEqual(a.data(), b.data(), length, readable, readable));
      for (const uint16_t at :
           {uint16_t{0}, static_cast<uint16_t>(length / 2), static_cast<uint16_t>(length - 1)}) {
        std::vector<uint8_t> c = a;
        c[at] = static_cast<uint8_t>(c[at] ^ 0x01);
        EXPECT_FALSE(vorla::ValueBytesEqual(a.data(), c.data(), length, readable, readable)) << at;
        c[at] = static_cast<uint8_t>(a[at] ^ 0x80);
        EXPECT_FALSE(vorla::ValueBytesEqual(c.data(), a.data(), length, readable, readable)) << at;
      }
    }
  }
}

// The first byte below 20h before end, whatever lies from end on; bytes of
// 80h and above, 20h and 7Fh are data, and so are the bytes around them.
TEST(VORLA_BLOCK_COPY_SUITE, SearchFindsTheFirstControlByteBeforeTheEnd) {
  const std::vector<uint8_t> controls = {0x00, 0x0A, 0x0D, 0x1A, 0x1F};
  const std::vector<uint8_t> plain = {'a', 0x20, 0x7F, 0x80, 0x9F, 0xA0, 0xDF, 0xE0, 0xFF};
  for (size_t size = 0; size <= 70; ++size) {
    for (const size_t extra : {size_t{0}, size_t{3}, size_t{15}, size_t{16}, size_t{100}}) {
      std::vector<uint8_t> bytes(size + extra);
      for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = plain[(i * 5 + size) % plain.size()];
      // A control byte just past the end, which must not be found.
      if (extra > 1) bytes[size + 1] = 0x0D;
      const uint8_t* const begin = bytes.data();
      const auto readable = static_cast<uint32_t>(bytes.size());
      SCOPED_TRACE(testing::Message() << size << " " << extra);
      EXPECT_EQ(vorla::FindControlByte(begin, begin + size, readable), begin + size);
      for (size_t at = 0; at < size; at += 1 + at / 8) {
        std::vector<uint8_t> marked = bytes;
        marked[at] = controls[at % controls.size()];
        // A second one after the first is not the answer.
        if (at + 2 < size) marked[at + 2] = 0x09;
        const uint8_t* const m = marked.data();
        EXPECT_EQ(vorla::FindControlByte(m, m + size, readable), m + at) << at;
        // Searching from just past it finds the next, or the end.
        const uint8_t* const next = at + 2 < size ? m + at + 2 : m + size;
        EXPECT_EQ(vorla::FindControlByte(m + at + 1, m + size, readable - uint32_t(at) - 1), next)
            << at;
      }
    }
  }
}

}  // namespace
