// The byte operations on short values whose best form depends on the
// processor: the copy and the compare of a text value, and the search for
// the next control byte. Sibling sources implement them and the build
// links one: block_copy_portable.cpp, exact lengths and a machine word at a
// time for any target; block_copy_i386.cpp, the x86 string instructions for
// the DOS image; and block_copy_sse2.cpp, which moves fixed blocks of 64 or
// 128 bytes, compares pieces of 16, and searches 16 bytes at a time where
// the bounds allow.
#pragma once

#include <cstdint>

namespace vorla {

// Copies length bytes (at least 1) from `from` to `to`. readable bytes may
// be read from `from` on, and room bytes may be written from `to` on, both
// at least length: bytes written past length land in memory that nothing
// reads.
void CopyValueBytes(uint8_t* to, const uint8_t* from, uint16_t length, uint32_t readable,
                    uint32_t room);

// CopyValueBytes to two places at once, the bytes read once: roomA bytes
// may be written from toA on and roomB from toB on, neither room over the
// value's own bytes; a room may overlap what is read past them.
void CopyValueBytesTwice(uint8_t* toA, uint8_t* toB, const uint8_t* from, uint16_t length,
                         uint32_t readable, uint32_t roomA, uint32_t roomB);

// True when the length bytes (at least 1) at a and at b are the same.
// readableA and readableB bytes may be read from a and from b on, both at
// least length; the bytes past length never change the answer.
bool ValueBytesEqual(const uint8_t* a, const uint8_t* b, uint16_t length, uint32_t readableA,
                     uint32_t readableB);

// The first byte below 20h from `from` up to end, or end when there is none.
// readable bytes may be read from `from` on, at least end - from; the bytes
// from end on never change the answer.
const uint8_t* FindControlByte(const uint8_t* from, const uint8_t* end, uint32_t readable);

}  // namespace vorla
