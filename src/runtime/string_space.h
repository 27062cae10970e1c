// The string space: the one memory area that holds every text value of the
// program and every channel record with its buffer.
//
// A text value of n bytes takes n rounded up to an even number plus 2 bytes
// (the 2 bytes name the value's descriptor, so that compaction can move it);
// an empty value takes nothing. Values are made at the low end and move when
// the space is compacted: their bytes are reached through TextData, valid
// until the next value is made. Channel records are taken from the high end
// and never move.
#pragma once

#include <cstdint>

#include "runtime/error_number.h"

namespace vorla {

// Names one text value. Slot 0 is the empty value.
struct Text {
  uint16_t slot = 0;
};

inline constexpr uint16_t kStringSpaceMaxBytes = 61418;
inline constexpr uint16_t kTextMaxBytes = 32767;

// Lays the string space over capacityBytes bytes from base; every value and
// record is forgotten.
void SetUpStringSpace(uint8_t* base, uint16_t capacityBytes);

uint16_t StringSpaceCapacity();

// Bytes not taken by live values and records: what compaction can make room
// with.
uint16_t StringSpaceFreeBytes();

// What a value of length bytes takes in the string space.
constexpr uint16_t TextCostBytes(uint16_t length) {
  return length == 0 ? 0 : static_cast<uint16_t>(((length + 1u) & ~1u) + 2u);
}

// Makes a transient value of length bytes with undefined contents. When no
// room is left even after compaction, raises noRoom. A transient value is
// given back by RaiseError unless KeepText made it a variable's.
Text NewText(uint16_t length, ErrorNumber noRoom = ErrorNumber::kOutOfStringSpace);

// A transient copy of source, made while source is still held.
Text CopyText(Text source);

// CopyText and KeepText of the copy in one: a copy a variable takes at once.
Text CopyKeptText(Text source);

// A transient copy of bytes that do not lie in the string space.
Text CopyBytes(const uint8_t* bytes, uint16_t length);

// CopyBytes where readable bytes may be read from bytes on (at least
// length): the copy may move more than the value's bytes, as a block of
// fixed size, when the free space above the new value has room for it.
// The bytes past the value land in free space, which nothing reads.
Text CopyBytesInBlock(const uint8_t* bytes, uint16_t length, uint16_t readable);

uint8_t* TextData(Text value);
uint16_t TextLength(Text value);

// Copies the value's bytes to `to`, where room bytes may be written (at
// least its length). The copy may write more than the value's bytes, as a
// block of fixed size: the bytes past its length land in memory that nothing
// reads.
void CopyTextOut(Text value, uint8_t* to, uint32_t room);

// CopyTextOut(source, to, room), then CopyKeptText(source) into copy, where
// the copy goes straight on top (a slot free and room for it without
// compaction): the bytes are read once for both. Answers false, having done
// nothing, otherwise. `to` lies outside the text values.
bool CopyOutAndKeep(Text source, uint8_t* to, uint32_t room, Text& copy);

// Same length and the same bytes in the same order.
bool TextEqual(Text a, Text b);

// Gives the value back; value becomes the empty value.
void FreeText(Text& value);

// The value belongs to a variable from now on: RaiseError leaves it alone.
void KeepText(Text value);

// Gives back every transient value (RaiseError's clean-up of the failed
// operation).
void ReleaseTransientTexts();

// Takes a block of sizeBytes for a channel record, aligned for any record.
// Answers nullptr when no room is left even after compaction.
void* NewRecordBlock(uint16_t sizeBytes);

// Gives back a block from NewRecordBlock.
void FreeRecordBlock(void* block);

}  // namespace vorla
