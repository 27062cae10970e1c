// The fault plan's triggers and faults, spelled briefly:
//
//   machine.faults.Add(On(0x40, 2, 5), ShortWrite(100));
//   machine.faults.Add(On(0x3E, 1, std::nullopt, true), Critical(CriticalError::kDriveNotReady));
//
// DOS codes may be given by name or, where a table of numbers reads better,
// as numbers.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/dos_error_codes.h"
#include "platform/pc/instruments/fault_plan.h"

namespace vorla_test {

// The nth call of function (on handle, where given); persistent: that call
// and every matching one after it.
inline pc::FaultTrigger On(uint16_t function, uint32_t nth = 1,
                           std::optional<uint16_t> handle = std::nullopt, bool persistent = false) {
  pc::FaultTrigger trigger;
  trigger.nth = nth;
  trigger.function = function;
  trigger.handle = handle;
  trigger.persistent = persistent;
  return trigger;
}

// Carry with code in AX; function 59h then answers extendedError, or code
// when that is 0.
inline pc::Fault DosError(uint16_t code, uint16_t extendedError = 0) {
  pc::Fault fault;
  fault.kind = pc::FaultKind::kDosError;
  fault.dosError = code;
  fault.extendedError = extendedError;
  return fault;
}

inline pc::Fault DosError(platform::DosError code,
                          platform::DosError extendedError = platform::DosError::kNone) {
  return DosError(platform::Code(code), platform::Code(extendedError));
}

// A write that stores only bytesWritten bytes and says so with carry clear,
// as on a full disk.
inline pc::Fault ShortWrite(uint16_t bytesWritten) {
  pc::Fault fault;
  fault.kind = pc::FaultKind::kShortWrite;
  fault.bytesWritten = bytesWritten;
  return fault;
}

// A critical error with this code for INT 24h, on a disk or a character
// device.
inline pc::Fault Critical(uint8_t code, bool characterDevice = false) {
  pc::Fault fault;
  fault.kind = pc::FaultKind::kCriticalError;
  fault.criticalCode = code;
  fault.characterDevice = characterDevice;
  return fault;
}

inline pc::Fault Critical(platform::CriticalError code, bool characterDevice = false) {
  return Critical(platform::Code(code), characterDevice);
}

}  // namespace vorla_test
