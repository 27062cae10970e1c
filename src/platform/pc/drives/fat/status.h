// How a volume operation ends: done, refused with a DOS error code (the
// answer in AX with carry set), or stopped by a disk fault that DOS reports
// through its critical-error interrupt (24h) before the call fails.
#pragma once

#include <cstdint>
#include <utility>

#include "platform/dos_error_codes.h"

namespace pc::fat {

// The part of the disk a fault struck, as INT 24h reports it in bits 1-2
// of AH.
enum class DiskArea : uint8_t { kSystem = 0, kFat = 1, kDirectory = 2, kData = 3 };

struct DiskFault {
  platform::CriticalError code = platform::CriticalError::kGeneralFailure;
  DiskArea area = DiskArea::kSystem;
  bool writing = false;  // bit 0 of AH
  friend bool operator==(const DiskFault&, const DiskFault&) = default;
};

class Status {
 public:
  constexpr Status() = default;
  static constexpr Status Refused(platform::DosError error) { return Status(error, {}, false); }
  static constexpr Status Faulted(DiskFault fault) {
    return Status(platform::DosError::kNone, fault, true);
  }

  constexpr bool Ok() const { return error_ == platform::DosError::kNone && !faulted_; }
  constexpr bool IsFault() const { return faulted_; }
  // The refusal's code; kNone when the operation succeeded or faulted.
  constexpr platform::DosError Error() const { return error_; }
  constexpr const DiskFault& Fault() const { return fault_; }
  friend bool operator==(const Status&, const Status&) = default;

 private:
  constexpr Status(platform::DosError error, DiskFault fault, bool faulted)
      : error_(error), fault_(fault), faulted_(faulted) {}

  platform::DosError error_ = platform::DosError::kNone;
  DiskFault fault_{};
  bool faulted_ = false;
};

// A value, or the status that kept it from being made.
template <typename T>
struct Result {
  Status status;
  T value{};

  Result() = default;
  Result(Status s) : status(s) {}       // NOLINT(google-explicit-constructor): a failure
  Result(T v) : value(std::move(v)) {}  // NOLINT(google-explicit-constructor): a success
  bool Ok() const { return status.Ok(); }
};

}  // namespace pc::fat
