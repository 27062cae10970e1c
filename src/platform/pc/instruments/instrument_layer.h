// The instruments of a test machine as one layer in front of the DOS
// kernel: each service call is recorded in the call log, the fault plan is
// asked about it, and the call then goes on to the kernel, or answers the
// fault the way DOS meets it. A call on a handle that is not open goes
// straight to the kernel, which refuses it before anything could fail.
// A machine without instruments has no layer: its platform functions call
// the kernel.
//
// The process services' layer uses their interface only. The file services'
// layer also asks the kernel what no DOS call answers without being a call
// of its own (each would be logged and would set the extended error): whether
// a handle is open (IsOpen). And a fault is met in the kernel's own state:
// the extended error 59h answers afterwards (Refuse), a critical error
// raised through the kernel's path with its retry and abort
// (MeetCriticalError), a close that gives its handle back before the fault
// (CloseMeeting), a short write as a full disk makes it (WriteAtMost).
#pragma once

#include <cstdint>
#include <functional>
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

// The process services: each call is recorded (its answer only where it
// fails: 4Ah) and the plan asked about it, so that its triggers count the
// call and its watcher sees it; but no fault changes the answer, as DOS
// answers these without failing and 4Ah fails only for the memory the
// machine has. INT 20h is neither recorded nor asked about.
class ProcessInstrumentLayer final : public DosProcessServices {
 public:
  ProcessInstrumentLayer(DosProcessServices& kernel, CallLog& calls, FaultPlan& faults)
      : kernel_(kernel), calls_(calls), faults_(faults) {}

  platform::dos::Version GetVersion() override;
  platform::dos::ResizeAnswer ResizeProgramBlock(uint16_t paragraphs) override;
  platform::FarPointer GetVector(uint8_t number) override;
  void SetVector(uint8_t number, platform::FarPointer handler) override;
  uint8_t GetBreakChecking() override;
  void SetBreakChecking(uint8_t state) override;
  void DirectConsoleOutput(uint8_t byte) override;
  uint8_t FlushAndReadKey(const std::function<void()>& interrupted) override;
  ProcessExit Terminate(uint8_t exitCode) override;
  ProcessExit TerminateOld() override;

 private:
  void Consult(uint16_t function);

  DosProcessServices& kernel_;
  CallLog& calls_;
  FaultPlan& faults_;
};

}  // namespace pc
