// DOS answers that several operations map the same way, and the
// hardware-failure table.
#include "textfile/dos_errors.h"

#include "platform/dos_file.h"
#include "platform/dos_process.h"

namespace vorla::textfile {
namespace {

constexpr uint16_t kSharingViolation = 0x20;
constexpr uint16_t kLockViolation = 0x21;
constexpr uint16_t kCannotMakeEntry = 0x52;

// Function 59h exists from DOS 3 on; before that there is nothing to ask.
bool Dos3OrLater() {
  return platform::dos::GetVersion().major >= 3;
}

// Answers ignore to every critical error while set: for closes whose answer
// does not matter.
bool ignoringCriticalErrors = false;

}  // namespace

ErrorNumber SharingOrAccessError() {
  if (Dos3OrLater()) {
    if (IsSharingViolation(true, platform::dos::GetExtendedError().code)) {
      return ErrorNumber::kPermissionDenied;
    }
  }
  return ErrorNumber::kPathFileAccessError;
}

ErrorNumber CreateRefusedError() {
  if (!Dos3OrLater()) return ErrorNumber::kTooManyFiles;
  if (platform::dos::GetExtendedError().code == kCannotMakeEntry) return ErrorNumber::kTooManyFiles;
  return ErrorNumber::kPathFileAccessError;
}

bool IsSharingViolation(bool dos3OrLater, uint16_t extendedError) {
  return dos3OrLater && (extendedError == kSharingViolation || extendedError == kLockViolation);
}

ErrorNumber CriticalErrorNumber(bool dos3OrLater, uint16_t extendedError, uint8_t ah, uint16_t di,
                                uint16_t deviceAttributes) {
  if (IsSharingViolation(dos3OrLater, extendedError)) return ErrorNumber::kPermissionDenied;
  // Bit 7 of AH clear: a disk. Set: a character device, or DOS's in-memory
  // copy of a disk's FAT, which the device attributes tell apart.
  const bool characterDevice = (ah & 0x80) != 0 && (deviceAttributes & 0x8000) != 0;
  switch (di & 0xFF) {
    case 0x00:
      return ErrorNumber::kPermissionDenied;
    case 0x01:
      return ErrorNumber::kDeviceUnavailable;
    case 0x09:
      return ErrorNumber::kOutOfPaper;
    case 0x0A:
      return ErrorNumber::kDeviceFault;
    case 0x02:
      return characterDevice ? ErrorNumber::kDeviceTimeout : ErrorNumber::kDiskNotReady;
    case 0x07:
      return characterDevice ? ErrorNumber::kDeviceIoError : ErrorNumber::kDiskMediaError;
    default:
      return ErrorNumber::kDeviceIoError;
  }
}

bool IgnoringCriticalErrors() {
  return ignoringCriticalErrors;
}

void SetIgnoringCriticalErrors(bool ignoring) {
  ignoringCriticalErrors = ignoring;
}

void CloseHandleIgnoringResult(uint16_t handle) {
  const bool was = ignoringCriticalErrors;
  ignoringCriticalErrors = true;
  platform::dos::Close(handle);
  ignoringCriticalErrors = was;
}

}  // namespace vorla::textfile
