// Failure numbers. 1 to 255 are failures the error trap catches; 256 and
// above are internal failure codes that are never trapped.
#pragma once

#include <cstdint>

namespace vorla {

enum class ErrorNumber : uint16_t {
  kNone = 0,
  kIllegalFunctionCall = 5,  // bad argument, line too long, rename refused
  kOverflow = 6,
  kOutOfMemory = 7,  // no room for a channel record
  kDivisionByZero = 11,
  kOutOfStringSpace = 14,
  kDeviceTimeout = 24,  // a character device not ready
  kDeviceFault = 25,    // write fault
  kOutOfPaper = 27,
  kBadFileNumber = 52,  // empty path, channel 0, above 255 or not open
  kFileNotFound = 53,
  kBadFileMode = 54,
  kFileAlreadyOpen = 55,
  kDeviceIoError = 57,
  kFileAlreadyExists = 58,  // rename: DOS denies access
  kDiskFull = 61,
  kInputPastEnd = 62,
  kBadRecordNumber = 63,  // moving to the end of a file while closing it
  kBadFileName = 64,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,  // sharing or lock violation, write-protected disk
  kDiskNotReady = 71,
  kDiskMediaError = 72,
  kRenameAcrossDisks = 74,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
  kStringSpaceDamaged = 0x9000,  // internal: the string space is inconsistent
  kOldDosVersion = 0x9800,       // internal: DOS 2.00 to 2.09
};

inline constexpr uint16_t kLastTrappableError = 255;
inline constexpr uint16_t kFirstStartUpInternalError = 0x9800;

constexpr uint16_t ToInt(ErrorNumber n) {
  return static_cast<uint16_t>(n);
}

}  // namespace vorla
