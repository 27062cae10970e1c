// The codes DOS answers with: the error codes a failing function leaves in
// AX (and function 59h reports as the extended error), and the codes of a
// critical error that INT 24h finds in the low byte of DI. One list for the
// program, the emulated PC and the tests.
#pragma once

#include <cstdint>

namespace platform {

// AX after a function that failed with carry set; function 59h's AX.
enum class DosError : uint16_t {
  kNone = 0x00,
  kInvalidFunction = 0x01,
  kFileNotFound = 0x02,
  kPathNotFound = 0x03,
  kTooManyOpenFiles = 0x04,
  kAccessDenied = 0x05,
  kInvalidHandle = 0x06,
  kArenaTrashed = 0x07,
  kNotEnoughMemory = 0x08,
  kInvalidBlock = 0x09,
  kInvalidAccess = 0x0C,
  kInvalidDrive = 0x0F,
  kCurrentDirectory = 0x10,
  kNotSameDevice = 0x11,
  kNoMoreFiles = 0x12,
  // 13h to 1Fh: a critical error answered with fail, its code plus 13h.
  kWriteProtect = 0x13,
  kUnknownUnit = 0x14,
  kDriveNotReady = 0x15,
  kSeekError = 0x19,
  kSectorNotFound = 0x1B,
  kWriteFault = 0x1D,
  kReadFault = 0x1E,
  kGeneralFailure = 0x1F,
  kSharingViolation = 0x20,
  kLockViolation = 0x21,
  kFileExists = 0x50,
  kCannotMakeEntry = 0x52,
  kFailOnInt24 = 0x53,
};

constexpr uint16_t Code(DosError e) {
  return static_cast<uint16_t>(e);
}

// The low byte of DI when DOS calls INT 24h.
enum class CriticalError : uint8_t {
  kWriteProtect = 0x00,
  kUnknownUnit = 0x01,
  kDriveNotReady = 0x02,
  kUnknownCommand = 0x03,
  kCrcError = 0x04,
  kBadRequestLength = 0x05,
  kSeekError = 0x06,
  kUnknownMedia = 0x07,
  kSectorNotFound = 0x08,
  kOutOfPaper = 0x09,
  kWriteFault = 0x0A,
  kReadFault = 0x0B,
  kGeneralFailure = 0x0C,
};

constexpr uint8_t Code(CriticalError e) {
  return static_cast<uint8_t>(e);
}

// The error code function 59h reports after a critical error answered with
// fail: the critical error's code plus 13h.
constexpr DosError FailedCriticalError(CriticalError e) {
  return static_cast<DosError>(Code(e) + 0x13);
}

}  // namespace platform
