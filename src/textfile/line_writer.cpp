// WriteLine and the output buffer: bytes gather in the channel's buffer and
// reach DOS 512 at a time, a full buffer only once a further byte arrives.
#include "textfile/line_writer.h"

#include "platform/dos_file.h"
#include "runtime/error_trap.h"
#include "textfile/channel_record.h"
#include "textfile/dos_errors.h"
#include "textfile/write_out.h"

namespace vorla {
namespace textfile {
namespace {

// The channel is gone before the failure is raised when it was being closed
// or when the disk is full.
[[noreturn]] void FailWriteOut(ChannelRecord& record, ErrorNumber n, bool discard) {
  if (discard) DiscardChannel(&record);
  RaiseError(n);
}

ErrorNumber RefusedWriteError(const ChannelRecord& record) {
  return record.isDevice ? ErrorNumber::kDeviceIoError : SharingOrAccessError();
}

}  // namespace

void WriteOutBuffer(ChannelRecord& record, WriteOutFor purpose) {
  const bool closing = purpose == WriteOutFor::kClosing;
  if (record.truncatePending) {
    record.truncatePending = false;
    // DOS cuts the file at the current position, still 0, when asked to
    // write zero bytes: an older, longer file leaves nothing behind.
    const platform::DosAnswer cut = platform::dos::Write(record.dosHandle, record.buffer, 0);
    if (cut.carry) FailWriteOut(record, RefusedWriteError(record), closing);
  }
  const uint16_t count = record.position;
  record.position = 0;
  if (count == 0) return;
  const platform::DosAnswer written = platform::dos::Write(record.dosHandle, record.buffer, count);
  if (written.carry) FailWriteOut(record, RefusedWriteError(record), closing);
  // Fewer bytes than asked with carry clear: the disk is full.
  if (written.ax < count) FailWriteOut(record, ErrorNumber::kDiskFull, true);
}

}  // namespace textfile

namespace {

constexpr uint8_t kLineEnd[2] = {0x0D, 0x0A};

// Stores the CR LF that ends a line at `to` as one 16-bit word, its bytes
// in memory order.
void StoreLineEnd(uint8_t* to) {
  uint16_t pair = 0;
  __builtin_memcpy(&pair, kLineEnd, sizeof pair);
  __builtin_memcpy(to, &pair, sizeof pair);
}

// Puts bytes into the channel as one byte after another would go: a full
// buffer is written out when the next byte arrives.
void PutBytes(ChannelRecord& record, const uint8_t* bytes, uint16_t count) {
  while (count > 0) {
    if (record.position == record.bufferSize) {
      textfile::WriteOutBuffer(record, textfile::WriteOutFor::kWriting);
    }
    const uint16_t room = static_cast<uint16_t>(record.bufferSize - record.position);
    const uint16_t take = count < room ? count : room;
    __builtin_memcpy(record.buffer + record.position, bytes, take);
    record.position = static_cast<uint16_t>(record.position + take);
    bytes += take;
    count = static_cast<uint16_t>(count - take);
  }
}

// WriteLine's checks: the record of an open channel not opened for input.
ChannelRecord& OutputRecord(Channel channel) {
  if (channel < 1 || channel > 255) RaiseError(ErrorNumber::kBadFileNumber);
  ChannelRecord* record = FindChannel(channel);
  if (record == nullptr) RaiseError(ErrorNumber::kBadFileNumber);
  if (record->mode == ChannelMode::kInput) RaiseError(ErrorNumber::kBadFileMode);
  return *record;
}

// WriteLine once the checks have passed.
void PutLine(ChannelRecord& record, Text line) {
  const uint16_t length = TextLength(line);
  const uint16_t room = static_cast<uint16_t>(record.bufferSize - record.position);
  // The line and its CR LF stored straight away where all fit, as PutBytes
  // would store them: no write-out comes before the buffer holds them all.
  if (room >= length + 2u) {
    uint8_t* const to = record.buffer + record.position;
    CopyTextOut(line, to, room);
    StoreLineEnd(to + length);
    record.position = static_cast<uint16_t>(record.position + length + 2);
    return;
  }
  // Writing out makes no text value, so the line's bytes stay in place.
  PutBytes(record, TextData(line), length);
  if (record.bufferSize - record.position >= 2) {
    StoreLineEnd(record.buffer + record.position);
    record.position = static_cast<uint16_t>(record.position + 2);
    return;
  }
  PutBytes(record, kLineEnd, 2);
}

}  // namespace

void WriteLine(Channel channel, Text line) {
  PutLine(OutputRecord(channel), line);
}

Text WriteLineKeepingCopy(Channel channel, Text line) {
  ChannelRecord& record = OutputRecord(channel);
  const uint16_t length = TextLength(line);
  const uint16_t room = static_cast<uint16_t>(record.bufferSize - record.position);
  // Where the line and its CR LF fit, PutLine's short way, with the copy
  // made as the line's bytes are stored; the CR LF after them, as a block
  // copy may write past the line.
  if (room >= length + 2u) {
    uint8_t* const to = record.buffer + record.position;
    Text copy;
    if (CopyOutAndKeep(line, to, room, copy)) {
      StoreLineEnd(to + length);
      record.position = static_cast<uint16_t>(record.position + length + 2);
      return copy;
    }
  }
  PutLine(record, line);
  return CopyKeptText(line);
}

}  // namespace vorla
