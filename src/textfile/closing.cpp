// Closing channels: one at a time, all of them, and all of them with the
// disk reset.
#include "textfile/closing.h"

#include "platform/dos_file.h"
#include "runtime/error_trap.h"
#include "textfile/channel_record.h"
#include "textfile/dos_errors.h"
#include "textfile/write_out.h"

namespace vorla {
namespace {

constexpr uint8_t kFromEnd = 2;

// Writes out what an output channel holds, moves to the end of its file and
// closes its handle; the record goes away except when the move fails the
// first time.
void CloseRecord(ChannelRecord& record) {
  // A critical error from here on closes the channel before it is raised.
  textfile::SetRecordToDiscard(&record);
  if (record.mode != ChannelMode::kInput) {
    textfile::WriteOutBuffer(record, textfile::WriteOutFor::kClosing);
    if (platform::dos::MoveFilePointer(record.dosHandle, kFromEnd, 0).carry) {
      // The channel stays open for a later close; a second failure closes it
      // anyway, so that the closing at the end cannot meet it for ever.
      if (record.moveToEndFailed) {
        textfile::DiscardChannel(&record);
      } else {
        record.moveToEndFailed = true;
        textfile::SetRecordToDiscard(nullptr);
      }
      RaiseError(ErrorNumber::kBadRecordNumber);
    }
  }
  if (platform::dos::Close(record.dosHandle).carry) {
    const ErrorNumber n = textfile::SharingOrAccessError();
    textfile::DiscardChannel(&record);  // the second try at closing
    RaiseError(n);
  }
  textfile::RemoveChannelRecord(&record);
}

}  // namespace

void CloseChannel(Channel channel) {
  ChannelRecord* record = FindChannel(channel);
  if (record != nullptr) CloseRecord(*record);
}

void CloseAllChannelsWithoutDiskReset() {
  while (ChannelRecord* record = textfile::FirstChannelRecord()) CloseRecord(*record);
}

void CloseAllChannels() {
  CloseAllChannelsWithoutDiskReset();
  const uint8_t drive = platform::dos::GetCurrentDrive();
  platform::dos::ResetDisk();
  platform::dos::SelectDisk(drive);
}

}  // namespace vorla
