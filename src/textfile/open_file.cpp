// OpenFile: the checks in their order, the DOS open, and the channel's
// record.
#include "platform/dos_file.h"
#include "platform/dos_process.h"
#include "runtime/error_trap.h"
#include "textfile/channel_record.h"
#include "textfile/dos_errors.h"
#include "textfile/full_path.h"

namespace vorla {
namespace {

using platform::DosError;
using textfile::DosErrorOf;

constexpr uint16_t kDefaultBufferBytes = 512;
constexpr int16_t kNoRecordLength = -1;
constexpr uint16_t kCharacterDevice = 0x0080;
constexpr uint16_t kRawMode = 0x0020;

uint8_t Upper(uint8_t b) {
  return b >= 'a' && b <= 'z' ? static_cast<uint8_t>(b - 'a' + 'A') : b;
}

bool ModeFromLetter(char letter, ChannelMode& mode) {
  switch (Upper(static_cast<uint8_t>(letter))) {
    case 'I':
      mode = ChannelMode::kInput;
      return true;
    case 'O':
      mode = ChannelMode::kOutput;
      return true;
    case 'A':
      mode = ChannelMode::kAppend;
      return true;
    case 'R':
      mode = ChannelMode::kRandom;
      return true;
    case 'B':
      mode = ChannelMode::kBinary;
      return true;
    default:
      return false;
  }
}

// The device names a path may start with ("COM1:"), and the DOS device each
// opens. PIPE has none.
struct DeviceName {
  char name[5];
  const char* dosName;
};
constexpr DeviceName kDevices[] = {
    {"KYBD", "CON"},  {"SCRN", "CON"},  {"CONS", "CON"},  {"COM1", "COM1"},  {"COM2", "COM2"},
    {"LPT1", "LPT1"}, {"LPT2", "LPT2"}, {"LPT3", "LPT3"}, {"PIPE", nullptr},
};

const DeviceName* NamedDevice(const uint8_t* path, uint16_t length) {
  if (length < 5 || path[4] != ':') return nullptr;
  for (const DeviceName& device : kDevices) {
    bool same = true;
    for (int i = 0; i < 4 && same; ++i) same = Upper(path[i]) == uint8_t(device.name[i]);
    if (same) return &device;
  }
  return nullptr;
}

bool Writes(ChannelMode mode) {
  return mode == ChannelMode::kOutput || mode == ChannelMode::kAppend;
}

// Opens for reading with one 3Dh; for writing, creates a missing file with
// 3Ch, closes it and opens it again. Answers the handle or raises.
uint16_t OpenThroughDos(const char* path, bool forWriting) {
  const uint8_t access = forWriting ? 1 : 0;
  platform::DosAnswer open = platform::dos::Open(path, access);
  if (!open.carry) return open.ax;
  if (DosErrorOf(open) == DosError::kPathNotFound) RaiseError(ErrorNumber::kPathNotFound);
  if (DosErrorOf(open) == DosError::kAccessDenied) RaiseError(textfile::SharingOrAccessError());
  if (!forWriting) RaiseError(ErrorNumber::kFileNotFound);
  if (DosErrorOf(open) != DosError::kFileNotFound) RaiseError(ErrorNumber::kTooManyFiles);

  const platform::DosAnswer create = platform::dos::Create(path, 0);
  if (create.carry) {
    if (DosErrorOf(create) == DosError::kAccessDenied) RaiseError(textfile::CreateRefusedError());
    if (DosErrorOf(create) == DosError::kFileNotFound) RaiseError(ErrorNumber::kFileNotFound);
    RaiseError(ErrorNumber::kTooManyFiles);
  }
  platform::dos::Close(create.ax);
  open = platform::dos::Open(path, access);
  if (!open.carry) return open.ax;
  if (DosErrorOf(open) == DosError::kAccessDenied) RaiseError(textfile::SharingOrAccessError());
  if (DosErrorOf(open) == DosError::kFileNotFound) RaiseError(ErrorNumber::kFileNotFound);
  RaiseError(ErrorNumber::kTooManyFiles);
}

// A handle that names a character device reads and writes one byte at a
// time, in raw mode.
void AdoptDevice(ChannelRecord& record) {
  const platform::dos::IoctlAnswer info = platform::dos::GetDeviceInformation(record.dosHandle);
  if (info.carry || (info.dx & kCharacterDevice) == 0) return;
  record.isDevice = true;
  const uint16_t raw = static_cast<uint16_t>((info.dx | kRawMode) & 0x00FF);
  if (platform::dos::SetDeviceInformation(record.dosHandle, raw).carry) {
    textfile::DiscardChannel(&record);
    RaiseError(ErrorNumber::kDeviceIoError);
  }
  record.bufferSize = 1;
}

}  // namespace

void OpenFile(const char* mode, Channel channel, Text path, int16_t recordLength) {
  ChannelMode chosen = ChannelMode::kInput;
  if (mode == nullptr || mode[0] == 0 || !ModeFromLetter(mode[0], chosen)) {
    RaiseError(ErrorNumber::kBadFileMode);
  }
  const uint16_t pathLength = TextLength(path);
  if (pathLength == 0) RaiseError(ErrorNumber::kBadFileNumber);

  // Nothing below makes a text value until the record, so the path's bytes
  // stay where they are.
  const uint8_t* pathBytes = TextData(path);
  const DeviceName* device = NamedDevice(pathBytes, pathLength);
  // Made in place: a device's name has no full path.
  const FullPath full =
      device == nullptr ? textfile::RequireFullPath(pathBytes, pathLength) : FullPath{};
  if (full.wildcard) RaiseError(ErrorNumber::kBadFileName);

  if (channel < 1 || channel > 255) RaiseError(ErrorNumber::kBadFileNumber);
  if (FindChannel(channel) != nullptr) RaiseError(ErrorNumber::kFileAlreadyOpen);
  if (recordLength != kNoRecordLength && recordLength < 1) {
    RaiseError(ErrorNumber::kIllegalFunctionCall);
  }
  if (device != nullptr && device->dosName == nullptr) {
    RaiseError(ErrorNumber::kDeviceUnavailable);
  }
  // The system reads and writes lines only: random and binary channels are
  // refused once every check before them has passed.
  if (chosen == ChannelMode::kRandom || chosen == ChannelMode::kBinary) {
    RaiseError(ErrorNumber::kBadFileMode);
  }
  if (Writes(chosen) && device == nullptr && IsPathOpen(full.text, full.length)) {
    RaiseError(ErrorNumber::kFileAlreadyOpen);
  }

  const uint16_t handle =
      OpenThroughDos(device != nullptr ? device->dosName : full.text, Writes(chosen));

  const uint16_t bufferSize =
      recordLength == kNoRecordLength ? kDefaultBufferBytes : static_cast<uint16_t>(recordLength);
  ChannelRecord* record = textfile::AddChannelRecord(bufferSize, full.length);
  if (record == nullptr) {
    // A failed open leaves nothing behind, the DOS handle included.
    textfile::CloseHandleIgnoringResult(handle);
    RaiseError(ErrorNumber::kOutOfMemory);
  }
  record->number = static_cast<uint8_t>(channel);
  record->dosHandle = handle;
  record->moreData = true;
  record->width = 255;
  record->fullPathLength = full.length;
  __builtin_memcpy(record->fullPath, full.text, full.length);
  record->fullPath[full.length] = 0;

  textfile::SetRecordToDiscard(record);
  AdoptDevice(*record);
  record->mode = chosen;
  record->truncatePending = chosen == ChannelMode::kOutput && !record->isDevice;
  // Appending keeps the old contents and writes after them.
  if (chosen == ChannelMode::kAppend && !record->isDevice &&
      platform::dos::MoveFilePointer(handle, 2, 0).carry) {
    textfile::DiscardChannel(record);
    RaiseError(ErrorNumber::kBadRecordNumber);
  }
  textfile::SetRecordToDiscard(nullptr);
}

}  // namespace vorla
