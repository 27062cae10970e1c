// DOS answers that several operations map the same way, and the
// hardware-failure table.
#include "textfile/dos_errors.h"

#include "platform/dos_file.h"
#include "platform/dos_process.h"

namespace vorla::textfile {
namespace {

using platform::CriticalError;
using platform::DosError;

// What function 59h answers.
DosError ExtendedError() {
  return static_cast<DosError>(platform::dos::GetExtendedError().code);
}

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
    if (IsSharingViolation(true, ExtendedError())) {
      return ErrorNumber::kPermissionDenied;
    }
  }
  return ErrorNumber::kPathFileAccessError;
}

ErrorNumber CreateRefusedError() {
  if (!Dos3OrLater()) return ErrorNumber::kTooManyFiles;
  if (ExtendedError() == DosError::kCannotMakeEntry) return ErrorNumber::kTooManyFiles;
  return ErrorNumber::kPathFileAccessError;
}

bool IsSharingViolation(bool dos3OrLater, DosError extendedError) {
  return dos3OrLater && (extendedError == DosError::kSharingViolation ||
                         extendedError == DosError::kLockViolation);
}

ErrorNumber CriticalErrorNumber(bool dos3OrLater, DosError extendedError, uint8_t ah, uint16_t di,
                                uint16_t deviceAttributes) {
  if (IsSharingViolation(dos3OrLater, extendedError)) return ErrorNumber::kPermissionDenied;
  // Bit 7 of AH clear: a disk. Set: a character device, or DOS's in-memory
  // copy of a disk's FAT, which the device attributes tell apart.
  const bool characterDevice = (ah & 0x80) != 0 && (deviceAttributes & 0x8000) != 0;
  switch (CriticalErrorOf(di)) {
    case CriticalError::kWriteProtect:
      return ErrorNumber::kPermissionDenied;
    case CriticalError::kUnknownUnit:
      return ErrorNumber::kDeviceUnavailable;
    case CriticalError::kOutOfPaper:
      return ErrorNumber::kOutOfPaper;
    case CriticalError::kWriteFault:
      return ErrorNumber::kDeviceFault;
    case CriticalError::kDriveNotReady:
      return characterDevice ? ErrorNumber::kDeviceTimeout : ErrorNumber::kDiskNotReady;
    case CriticalError::kUnknownMedia:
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
