// The byte reader under the line reader: bytes of an input channel one at a
// time, through its buffer.
#pragma once

#include <cstdint>

#include "textfile/channel_record.h"

namespace vorla::textfile {

inline constexpr int kEndOfData = -1;
inline constexpr uint8_t kCtrlZ = 0x1A;

// TakeByte when the buffer cannot answer by itself: the end of the data, a
// refill, or a Ctrl-Z on a disk file.
int TakeByteSlowly(ChannelRecord& record);

// The next byte of the channel (0 to 255), or kEndOfData. Refills the buffer
// with function 3Fh when it is used up; a Ctrl-Z ends the data of a disk
// file and is never consumed. Raises 70, 75 or 57 when the read fails.
inline int TakeByte(ChannelRecord& record) {
  if (record.moreData && record.position < record.filled) {
    const uint8_t b = record.buffer[record.position];
    if (b != kCtrlZ || record.isDevice) {
      ++record.position;
      return b;
    }
  }
  return TakeByteSlowly(record);
}

// True when the next TakeByte answers a byte straight from the buffer. Then
// a test for a next byte needs neither TakeByte nor PutBack; otherwise
// TakeByteSlowly and PutBack give the answer TakeByte would.
[[gnu::always_inline]] inline bool ByteAtHand(const ChannelRecord& record) {
  return record.moreData && record.position < record.filled &&
         (record.buffer[record.position] != kCtrlZ || record.isDevice);
}

// Steps back over the byte the last TakeByte returned.
inline void PutBack(ChannelRecord& record) {
  --record.position;
}

// The end-of-file test on an input channel's record: true when the channel
// has no more data. Consumes nothing; when it answers false, the next byte
// is at hand (ByteAtHand).
inline bool NoByteLeft(ChannelRecord& record) {
  if (ByteAtHand(record)) return false;
  if (TakeByteSlowly(record) == kEndOfData) return true;
  PutBack(record);
  return false;
}

}  // namespace vorla::textfile
