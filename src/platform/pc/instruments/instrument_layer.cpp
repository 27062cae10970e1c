#include "platform/pc/instruments/instrument_layer.h"

#include <utility>

namespace pc {

using platform::DosAnswer;

namespace {

// One call in the log, from its record to its answer; the call under way
// while it lives, however it ends.
class Recorded {
 public:
  Recorded(CallLog& calls, uint16_t function, uint16_t handle = 0, uint16_t count = 0,
           const char* path = nullptr, uint16_t argument = 0, const char* newPath = nullptr)
      : calls_(calls) {
    if (calls.Enabled()) {
      DosCall call;
      call.function = function;
      call.handle = handle;
      call.count = count;
      call.argument = argument;
      if (path != nullptr) call.path = path;
      if (newPath != nullptr) call.newPath = newPath;
      index_ = calls.Record(std::move(call));
    }
    previous_ = calls.Enter(index_);
  }
  Recorded(const Recorded&) = delete;
  Recorded& operator=(const Recorded&) = delete;
  ~Recorded() { calls_.Leave(previous_); }

  DosAnswer Answer(DosAnswer answer) {
    calls_.Answer(index_, answer.carry, answer.ax);
    return answer;
  }

 private:
  CallLog& calls_;
  size_t index_ = CallLog::kNotRecorded;
  std::optional<size_t> previous_;
};

}  // namespace

std::optional<Fault> InstrumentLayer::Consult(uint16_t function, std::optional<uint16_t> handle) {
  if (!faults_.Armed()) return std::nullopt;
  return faults_.Consult(function, handle);
}

std::optional<DosAnswer> InstrumentLayer::Meet(const Fault& fault, bool write, uint16_t* limit) {
  switch (fault.kind) {
    case FaultKind::kDosError:
      return kernel_.Refuse(static_cast<platform::DosError>(fault.dosError),
                            static_cast<platform::DosError>(fault.extendedError));
    case FaultKind::kShortWrite:
      if (limit != nullptr) *limit = fault.bytesWritten;
      return std::nullopt;
    case FaultKind::kCriticalError:
      return kernel_.MeetCriticalError(static_cast<platform::CriticalError>(fault.criticalCode),
                                       write, fault.characterDevice);
  }
  return std::nullopt;
}

std::optional<DosAnswer> InstrumentLayer::Interfere(uint16_t function,
                                                    std::optional<uint16_t> handle, bool write) {
  const std::optional<Fault> fault = Consult(function, handle);
  if (!fault) return std::nullopt;
  return Meet(*fault, write);
}

// --- Calls whose answer a fault does not change ------------------------------

uint8_t InstrumentLayer::GetCurrentDrive() {
  Recorded call(calls_, 0x19);
  Interfere(0x19, std::nullopt, false);
  const uint8_t drive = kernel_.GetCurrentDrive();
  call.Answer(DosAnswer{false, drive});
  return drive;
}

uint8_t InstrumentLayer::SelectDisk(uint8_t drive) {
  Recorded call(calls_, 0x0E, 0, 0, nullptr, drive);
  Interfere(0x0E, std::nullopt, false);
  const uint8_t drives = kernel_.SelectDisk(drive);
  call.Answer(DosAnswer{false, drives});
  return drives;
}

void InstrumentLayer::SetDiskTransferArea(uint8_t* area) {
  Recorded call(calls_, 0x1A);
  Interfere(0x1A, std::nullopt, false);
  kernel_.SetDiskTransferArea(area);
  call.Answer(DosAnswer{false, 0});
}

void InstrumentLayer::ResetDisk() {
  Recorded call(calls_, 0x0D);
  Interfere(0x0D, std::nullopt, true);
  kernel_.ResetDisk();
  call.Answer(DosAnswer{false, 0});
}

platform::dos::ExtendedError InstrumentLayer::GetExtendedError() {
  Recorded call(calls_, 0x59);
  const platform::dos::ExtendedError error = kernel_.GetExtendedError();
  call.Answer(DosAnswer{false, error.code});
  return error;
}

// --- Path functions ----------------------------------------------------------

DosAnswer InstrumentLayer::GetCurrentDirectory(uint8_t drive, char* buffer) {
  Recorded call(calls_, 0x47, 0, 0, nullptr, drive);
  if (auto answer = Interfere(0x47, std::nullopt, false)) return call.Answer(*answer);
  return call.Answer(kernel_.GetCurrentDirectory(drive, buffer));
}

DosAnswer InstrumentLayer::Create(const char* path, uint16_t attributes) {
  Recorded call(calls_, 0x3C, 0, 0, path, attributes);
  if (auto answer = Interfere(0x3C, std::nullopt, true)) return call.Answer(*answer);
  return call.Answer(kernel_.Create(path, attributes));
}

DosAnswer InstrumentLayer::Open(const char* path, uint8_t access) {
  Recorded call(calls_, 0x3D, 0, 0, path, access);
  if (auto answer = Interfere(0x3D, std::nullopt, false)) return call.Answer(*answer);
  return call.Answer(kernel_.Open(path, access));
}

DosAnswer InstrumentLayer::Delete(const char* path) {
  Recorded call(calls_, 0x41, 0, 0, path);
  if (auto answer = Interfere(0x41, std::nullopt, true)) return call.Answer(*answer);
  return call.Answer(kernel_.Delete(path));
}

DosAnswer InstrumentLayer::Rename(const char* oldPath, const char* newPath) {
  Recorded call(calls_, 0x56, 0, 0, oldPath, 0, newPath);
  if (auto answer = Interfere(0x56, std::nullopt, true)) return call.Answer(*answer);
  return call.Answer(kernel_.Rename(oldPath, newPath));
}

DosAnswer InstrumentLayer::FindFirst(const char* path, uint16_t attributes) {
  Recorded call(calls_, 0x4E, 0, 0, path, attributes);
  if (auto answer = Interfere(0x4E, std::nullopt, false)) return call.Answer(*answer);
  return call.Answer(kernel_.FindFirst(path, attributes));
}

DosAnswer InstrumentLayer::FindNext() {
  Recorded call(calls_, 0x4F);
  if (auto answer = Interfere(0x4F, std::nullopt, false)) return call.Answer(*answer);
  return call.Answer(kernel_.FindNext());
}

// --- Handle functions --------------------------------------------------------

DosAnswer InstrumentLayer::Close(uint16_t handle) {
  Recorded call(calls_, 0x3E, handle);
  if (!kernel_.IsOpen(handle)) return call.Answer(kernel_.Close(handle));
  const std::optional<Fault> fault = Consult(0x3E, handle);
  if (!fault || fault->kind == FaultKind::kShortWrite) return call.Answer(kernel_.Close(handle));
  return call.Answer(
      kernel_.CloseMeeting(handle, [this, &fault](bool wrote) { return Meet(*fault, wrote); }));
}

DosAnswer InstrumentLayer::Read(uint16_t handle, uint8_t* buffer, uint16_t count) {
  Recorded call(calls_, 0x3F, handle, count);
  if (kernel_.IsOpen(handle)) {
    if (auto answer = Interfere(0x3F, handle, false)) return call.Answer(*answer);
  }
  return call.Answer(kernel_.Read(handle, buffer, count));
}

DosAnswer InstrumentLayer::Write(uint16_t handle, const uint8_t* data, uint16_t count) {
  Recorded call(calls_, 0x40, handle, count);
  uint16_t limit = count;
  if (kernel_.IsOpen(handle)) {
    if (const std::optional<Fault> fault = Consult(0x40, handle)) {
      if (auto answer = Meet(*fault, true, &limit)) return call.Answer(*answer);
    }
  }
  return call.Answer(kernel_.WriteAtMost(handle, data, count, limit));
}

void InstrumentLayer::WriteEachByte(uint16_t handle, const uint8_t* bytes, uint16_t count) {
  for (uint16_t i = 0; i < count; ++i) Write(handle, bytes + i, 1);
}

platform::dos::SeekAnswer InstrumentLayer::MoveFilePointer(uint16_t handle, uint8_t method,
                                                           int32_t offset) {
  Recorded call(calls_, 0x42, handle, 0, nullptr, method);
  if (kernel_.IsOpen(handle)) {
    if (auto answer = Interfere(0x42, handle, false)) {
      call.Answer(*answer);
      return platform::dos::SeekAnswer{answer->carry, answer->ax, 0};
    }
  }
  const platform::dos::SeekAnswer answer = kernel_.MoveFilePointer(handle, method, offset);
  call.Answer(DosAnswer{answer.carry, answer.ax});
  return answer;
}

platform::dos::IoctlAnswer InstrumentLayer::GetDeviceInformation(uint16_t handle) {
  Recorded call(calls_, 0x4400, handle);
  if (kernel_.IsOpen(handle)) {
    if (auto answer = Interfere(0x4400, handle, false)) {
      call.Answer(*answer);
      return platform::dos::IoctlAnswer{true, answer->ax, 0};
    }
  }
  const platform::dos::IoctlAnswer answer = kernel_.GetDeviceInformation(handle);
  call.Answer(DosAnswer{answer.carry, answer.ax});
  return answer;
}

DosAnswer InstrumentLayer::SetDeviceInformation(uint16_t handle, uint16_t information) {
  Recorded call(calls_, 0x4401, handle, 0, nullptr, information);
  if (kernel_.IsOpen(handle)) {
    if (auto answer = Interfere(0x4401, handle, false)) return call.Answer(*answer);
  }
  return call.Answer(kernel_.SetDeviceInformation(handle, information));
}

// --- Process services --------------------------------------------------------

void ProcessInstrumentLayer::Consult(uint16_t function) {
  if (faults_.Armed()) faults_.Consult(function, std::nullopt);
}

platform::dos::Version ProcessInstrumentLayer::GetVersion() {
  Recorded call(calls_, 0x30);
  Consult(0x30);
  return kernel_.GetVersion();
}

platform::dos::ResizeAnswer ProcessInstrumentLayer::ResizeProgramBlock(uint16_t paragraphs) {
  Recorded call(calls_, 0x4A);
  Consult(0x4A);
  const platform::dos::ResizeAnswer answer = kernel_.ResizeProgramBlock(paragraphs);
  if (answer.carry) call.Answer(DosAnswer{true, answer.ax});
  return answer;
}

platform::FarPointer ProcessInstrumentLayer::GetVector(uint8_t number) {
  Recorded call(calls_, 0x35);
  Consult(0x35);
  return kernel_.GetVector(number);
}

void ProcessInstrumentLayer::SetVector(uint8_t number, platform::FarPointer handler) {
  Recorded call(calls_, 0x25);
  Consult(0x25);
  kernel_.SetVector(number, handler);
}

uint8_t ProcessInstrumentLayer::GetBreakChecking() {
  Recorded call(calls_, 0x3300);
  Consult(0x3300);
  return kernel_.GetBreakChecking();
}

void ProcessInstrumentLayer::SetBreakChecking(uint8_t state) {
  Recorded call(calls_, 0x3301);
  Consult(0x3301);
  kernel_.SetBreakChecking(state);
}

void ProcessInstrumentLayer::DirectConsoleOutput(uint8_t byte) {
  Recorded call(calls_, 0x06);
  Consult(0x06);
  kernel_.DirectConsoleOutput(byte);
}

uint8_t ProcessInstrumentLayer::FlushAndReadKey(const std::function<void()>& interrupted) {
  Recorded call(calls_, 0x0C);
  Consult(0x0C);
  return kernel_.FlushAndReadKey(interrupted);
}

ProcessExit ProcessInstrumentLayer::Terminate(uint8_t exitCode) {
  Recorded call(calls_, 0x4C);
  Consult(0x4C);
  return kernel_.Terminate(exitCode);
}

ProcessExit ProcessInstrumentLayer::TerminateOld() {
  return kernel_.TerminateOld();
}

}  // namespace pc
