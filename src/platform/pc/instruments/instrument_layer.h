// The instruments of a test machine as one layer in front of the DOS
// kernel: each file service call is recorded in the call log, the fault plan
// is asked about it, and the call then goes on to the kernel, or answers
// the fault the way DOS meets it. A call on a handle that is not open goes
// straight to the kernel, which refuses it before anything could fail.
// A machine without instruments has no layer: its platform functions call
// the kernel.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/pc/instruments/call_log.h"
#include "platform/pc/instruments/fault_plan.h"
#include "platform/pc/kernel/dos_files.h"
#include "platform/pc/kernel/dos_services.h"

namespace pc {

class InstrumentLayer final : public DosServices {
 public:
  InstrumentLayer(DosFiles& kernel, CallLog& calls, FaultPlan& faults)
      : kernel_(kernel), calls_(calls), faults_(faults) {}

  uint8_t GetCurrentDrive() override;
  void SetDiskTransferArea(uint8_t* area) override;
  platform::DosAnswer Create(const char* path, uint16_t attributes) override;
  platform::DosAnswer Open(const char* path, uint8_t access) override;
  platform::DosAnswer Close(uint16_t handle) override;
  platform::DosAnswer Read(uint16_t handle, uint8_t* buffer, uint16_t count) override;
  platform::DosAnswer Write(uint16_t handle, const uint8_t* data, uint16_t count) override;
  // One recorded 40h call per byte.
  void WriteEachByte(uint16_t handle, const uint8_t* bytes, uint16_t count) override;
  platform::dos::SeekAnswer MoveFilePointer(uint16_t handle, uint8_t method,
                                            int32_t offset) override;
  platform::DosAnswer Delete(const char* path) override;
  platform::DosAnswer FindFirst(const char* path, uint16_t attributes) override;
  platform::DosAnswer FindNext() override;
  platform::DosAnswer Rename(const char* oldPath, const char* newPath) override;
  platform::dos::ExtendedError GetExtendedError() override;
  void ResetDisk() override;
  uint8_t SelectDisk(uint8_t drive) override;
  platform::DosAnswer GetCurrentDirectory(uint8_t drive, char* buffer) override;
  platform::dos::IoctlAnswer GetDeviceInformation(uint16_t handle) override;
  platform::DosAnswer SetDeviceInformation(uint16_t handle, uint16_t information) override;

 private:
  class Recorded;

  // The plan's fault for this call, if one fires (handle: none for calls
  // that take none).
  std::optional<Fault> Consult(uint16_t function, std::optional<uint16_t> handle);
  // Meets a fault before the call acts: answers the call's failure, or
  // nothing to go on (then limit, when given, holds what a short write
  // leaves of the count).
  std::optional<platform::DosAnswer> Meet(const Fault& fault, bool write,
                                          uint16_t* limit = nullptr);
  // Consult and Meet for a call that answers the fault's failure.
  std::optional<platform::DosAnswer> Interfere(uint16_t function, std::optional<uint16_t> handle,
                                               bool write);

  DosFiles& kernel_;
  CallLog& calls_;
  FaultPlan& faults_;
};

}  // namespace pc
