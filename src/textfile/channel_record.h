// The channel list and its records: one record per open channel, oldest
// first, each taken from the string space with its buffer and full path so
// that it never moves while the channel is open.
#pragma once

#include <cstdint>

#include "textfile/channels.h"

namespace vorla {

enum class ChannelMode : uint8_t { kInput, kOutput, kAppend, kRandom, kBinary };

struct ChannelRecord {
  ChannelRecord* next = nullptr;
  uint8_t number = 0;
  ChannelMode mode = ChannelMode::kInput;
  uint16_t dosHandle = 0;
  uint16_t bufferSize = 0;
  uint8_t* buffer = nullptr;
  uint16_t filled = 0;
  uint16_t position = 0;
  bool moreData = false;
  bool isDevice = false;
  bool truncatePending = false;
  // A move to the end failed once while closing; a second failure closes the
  // channel anyway, so that closing at the end cannot meet it forever.
  bool moveToEndFailed = false;
  uint8_t width = 0;  // 255: no line-width limit; never changed
  uint8_t fullPathLength = 0;
  char* fullPath = nullptr;  // zero-terminated; empty for a device name
};

// The record whose number equals the low eight bits of channel, or nullptr.
ChannelRecord* FindChannel(Channel channel);

// True when an open channel on a disk file has exactly this full path.
bool IsPathOpen(const char* fullPath, uint16_t length);

namespace textfile {

// A zeroed record with a buffer of bufferSize bytes and room for a full path
// of pathLength bytes, appended to the channel list. Answers nullptr when the
// string space has no room for it.
ChannelRecord* AddChannelRecord(uint16_t bufferSize, uint16_t pathLength);

// Takes the record out of the channel list and gives its memory back.
void RemoveChannelRecord(ChannelRecord* record);

// The oldest open channel, or nullptr.
ChannelRecord* FirstChannelRecord();

// Closes the record's handle with function 3Eh, ignoring the answer (a
// critical error meanwhile is answered with ignore), and removes the record.
void DiscardChannel(ChannelRecord* record);

// The record that a critical error must discard before it is raised: the
// channel being closed, or being opened after its record was made. nullptr
// for none.
void SetRecordToDiscard(ChannelRecord* record);

// Called by the critical-error handler: discards the record set above, if
// it is still in the list.
void DiscardRecordOnAbandon();

}  // namespace textfile
}  // namespace vorla
