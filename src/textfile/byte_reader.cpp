// The byte reader and the end-of-file test.
#include "textfile/byte_reader.h"

#include "platform/dos_file.h"
#include "runtime/error_trap.h"
#include "textfile/dos_errors.h"
#include "textfile/line_reader.h"

namespace vorla {
namespace textfile {
namespace {

// Function 3Fh for a whole buffer. Answers false at the end of the file.
bool Refill(ChannelRecord& record) {
  const platform::DosAnswer read =
      platform::dos::Read(record.dosHandle, record.buffer, record.bufferSize);
  if (read.carry) {
    RaiseError(record.isDevice ? ErrorNumber::kDeviceIoError : SharingOrAccessError());
  }
  if (read.ax == 0) {
    record.moreData = false;
    return false;
  }
  record.filled = read.ax < record.bufferSize ? read.ax : record.bufferSize;
  record.position = 0;
  return true;
}

}  // namespace

int TakeByteSlowly(ChannelRecord& record) {
  if (!record.moreData) return kEndOfData;
  if (record.position == record.filled && !Refill(record)) return kEndOfData;
  const uint8_t b = record.buffer[record.position++];
  // On a disk file Ctrl-Z ends the data and stays unread.
  if (b == kCtrlZ && !record.isDevice) {
    --record.position;
    record.moreData = false;
    return kEndOfData;
  }
  return b;
}

}  // namespace textfile

int16_t AtEndOfFile(Channel channel) {
  ChannelRecord* record = FindChannel(channel);
  if (record == nullptr) RaiseError(ErrorNumber::kBadFileNumber);
  if (record->mode != ChannelMode::kInput) RaiseError(ErrorNumber::kBadFileMode);
  return textfile::NoByteLeft(*record) ? -1 : 0;
}

}  // namespace vorla
