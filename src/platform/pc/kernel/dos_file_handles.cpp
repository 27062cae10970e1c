// The emulated DOS file functions on handles: 3Eh, 3Fh, 40h, 42h, 4400h
// and 4401h, and the standard devices behind them.
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/pc/kernel/dos_files.h"
#include "platform/pc/machine/machine.h"

namespace pc {

platform::DosAnswer DosFiles::Close(uint16_t number) {
  const Call call = Begin(0x3E, number);
  Handle* slot = Find(number);
  if (slot == nullptr) return Fail(call, 6);
  // DOS gives the handle back whatever the close meets: the only error DOS
  // answers for 3Eh is 6, a handle not open, and a critical-error handler
  // that never returns leaves the program no way to close it again. The
  // host file is let go on every way out.
  Handle handle = *slot;
  *slot = Handle{};
  if (number == 1 && clearOnStandardOutputClosed_ != nullptr) *clearOnStandardOutputClosed_ = false;
  struct LetGo {
    DosFiles* files;
    HostFile* file;
    ~LetGo() { files->Release(file); }
  } letGo{this, handle.file};
  if (auto answer = ConsultFaults(call, 0x3E, number, nullptr, handle.wrote)) return *answer;
  HostFile* file = handle.file;
  if (file == nullptr) return Succeed(call, 0);
  if (file->Dirty()) {
    bool failed = false;
    if (!PassWriteProtect(handle.drive, Area::kData, failed)) {
      if (failed) return Fail(call, kFailOnCriticalError, ExtendedOfCritical(0x00));
      file->Discard();
    }
    file->Flush();
  }
  if (!ReportPendingError(handle)) {
    return Fail(call, kFailOnCriticalError, ExtendedOfCritical(0x0A));
  }
  if (handle.wrote && file->Unsynced() && SyncFile(call, *file) != 0) {
    if (RaiseCritical(0x0A, true, Area::kData, false) == Action::kFail) {
      return Fail(call, kFailOnCriticalError, ExtendedOfCritical(0x0A));
    }
  }
  return Succeed(call, 0);
}

platform::DosAnswer DosFiles::Read(uint16_t number, uint8_t* buffer, uint16_t count) {
  const Call call = Begin(0x3F, number, count);
  Handle* handle = Find(number);
  if (handle == nullptr) return Fail(call, 6);
  if (auto answer = ConsultFaults(call, 0x3F, number)) return *answer;
  if (handle->access == 1) return Fail(call, 5);
  switch (handle->kind) {
    case HandleKind::kStandardInput:
      return Succeed(call, ReadStandardInput(Current().stdio.InputIsConsole(), buffer, count));
    case HandleKind::kStandardOutput:
      return Succeed(
          call, Current().stdio.OutputIsConsole() ? ReadStandardInput(true, buffer, count) : 0);
    case HandleKind::kDevice:
      return Succeed(
          call, handle->device == names::Device::kCon ? ReadStandardInput(true, buffer, count) : 0);
    case HandleKind::kFree:
    case HandleKind::kFile:
      break;
  }
  if (handle->file == nullptr) return Succeed(call, 0);
  int64_t got = handle->file->ReadAt(handle->position, buffer, count);
  for (int attempt = 0; got < 0 && attempt < 64; ++attempt) {
    const Action action = RaiseCritical(0x0B, false, Area::kData, false);
    if (action == Action::kFail) return Fail(call, kFailOnCriticalError, ExtendedOfCritical(0x0B));
    if (action == Action::kIgnore) got = 0;
    if (action == Action::kRetry) got = handle->file->ReadAt(handle->position, buffer, count);
  }
  if (got < 0) return Fail(call, kFailOnCriticalError, ExtendedOfCritical(0x0B));
  handle->position += static_cast<uint32_t>(got);
  return Succeed(call, static_cast<uint16_t>(got));
}

platform::DosAnswer DosFiles::Write(uint16_t number, const uint8_t* data, uint16_t count) {
  const Call call = Begin(0x40, number, count);
  Handle* handle = Find(number);
  if (handle == nullptr) return Fail(call, 6);
  uint16_t allowed = count;  // a short-write fault makes it fewer
  if (auto answer = ConsultFaults(call, 0x40, number, &allowed, true)) return *answer;
  if (handle->access == 0) return Fail(call, 5);
  allowed = std::min(allowed, count);
  switch (handle->kind) {
    case HandleKind::kStandardInput:
      if (!Current().stdio.InputIsConsole()) return Fail(call, 5);
      WriteDevice(handles_[2], data, allowed);
      return Succeed(call, allowed);
    case HandleKind::kStandardOutput:
      Current().WriteStandardOutput(data, allowed);
      return Succeed(call, allowed);
    case HandleKind::kDevice:
      WriteDevice(*handle, data, allowed);
      return Succeed(call, allowed);
    case HandleKind::kFree:
    case HandleKind::kFile:
      break;
  }
  if (!ReportPendingError(*handle)) {
    return Fail(call, kFailOnCriticalError, ExtendedOfCritical(0x0A));
  }
  bool failed = false;
  if (!PassWriteProtect(handle->drive, Area::kData, failed) || handle->file == nullptr) {
    if (failed) return Fail(call, kFailOnCriticalError, ExtendedOfCritical(0x00));
    // Ignored: the call completes as if the disk had taken the data.
    handle->position += allowed;
    return Succeed(call, allowed);
  }
  HostFile& file = *handle->file;
  Drive& drive = drives_[handle->drive];
  const uint64_t size = file.Size();
  handle->wrote = true;
  if (count == 0) {
    // DOS cuts (or extends) the file at the current position when asked to
    // write zero bytes.
    uint64_t newSize = handle->position;
    if (newSize > size && drive.freeBytes) {
      newSize = std::min<uint64_t>(newSize, size + *drive.freeBytes);
    }
    if (const int error = file.Truncate(newSize); error != 0) {
      if (RaiseCritical(0x0A, true, Area::kData, false) == Action::kFail) {
        return Fail(call, kFailOnCriticalError, ExtendedOfCritical(0x0A));
      }
      return Succeed(call, 0);
    }
    if (drive.freeBytes) {
      if (newSize < size) *drive.freeBytes += size - newSize;
      if (newSize > size) *drive.freeBytes -= newSize - size;
    }
    return Succeed(call, 0);
  }
  if (drive.freeBytes) {
    // A full disk takes what fits and answers the shorter count.
    const uint64_t limit = size + *drive.freeBytes;
    const uint64_t room = limit > handle->position ? limit - handle->position : 0;
    allowed = static_cast<uint16_t>(std::min<uint64_t>(allowed, room));
    const uint64_t end = uint64_t{handle->position} + allowed;
    if (end > size) *drive.freeBytes -= end - size;
  }
  if (allowed > 0) file.WriteAt(handle->position, data, allowed);
  handle->position += allowed;
  return Succeed(call, allowed);
}

DosFiles::Position DosFiles::MoveFilePointer(uint16_t number, uint8_t method, int32_t offset) {
  const Call call = Begin(0x42, number, 0, nullptr, method);
  const auto failed = [](platform::DosAnswer answer) {
    return Position{answer.carry, answer.ax, 0};
  };
  Handle* handle = Find(number);
  if (handle == nullptr) return failed(Fail(call, 6));
  if (auto answer = ConsultFaults(call, 0x42, number)) return failed(*answer);
  if (method > 2) return failed(Fail(call, 1));
  if (handle->kind != HandleKind::kFile) {
    Succeed(call, 0);
    return Position{};
  }
  if (handle->file != nullptr) {
    // A seek writes out what this file holds, so that a write failure is
    // told before the program moves on.
    handle->file->Flush();
    if (!ReportPendingError(*handle)) {
      return failed(Fail(call, kFailOnCriticalError, ExtendedOfCritical(0x0A)));
    }
  }
  int64_t base = 0;
  if (method == 1) base = handle->position;
  if (method == 2) base = handle->file != nullptr ? static_cast<int64_t>(handle->file->Size()) : 0;
  // DOS keeps the pointer as an unsigned 32-bit number: a move before the
  // start wraps around and is not refused.
  handle->position = static_cast<uint32_t>(base + offset);
  Succeed(call, static_cast<uint16_t>(handle->position));
  return Position{false, static_cast<uint16_t>(handle->position),
                  static_cast<uint16_t>(handle->position >> 16)};
}

uint16_t DosFiles::DeviceInformation(const Handle& handle) const {
  const uint16_t raw = handle.raw ? 0x0020 : 0;
  // A disk file: its drive in bits 0-5, bit 6 while it has not been written.
  const auto fileWord = [&handle] {
    return static_cast<uint16_t>((handle.drive & 0x3F) | (handle.wrote ? 0 : 0x40));
  };
  switch (handle.kind) {
    case HandleKind::kStandardInput:
      return Current().stdio.InputIsConsole() ? (0x80D3 | raw) : fileWord();
    case HandleKind::kStandardOutput:
      return Current().stdio.OutputIsConsole() ? (0x80D3 | raw) : (handle.drive & 0x3F);
    case HandleKind::kDevice:
      switch (handle.device) {
        case names::Device::kCon:
          return 0x80D3 | raw;
        case names::Device::kNul:
          return 0x8084 | raw;
        case names::Device::kClock:
          return 0x8088 | raw;
        default:
          return 0x80C0 | raw;
      }
    case HandleKind::kFile:
    case HandleKind::kFree:
      break;
  }
  return fileWord();
}

DosFiles::Position DosFiles::GetDeviceInformation(uint16_t number) {
  const Call call = Begin(0x4400, number);
  Handle* handle = Find(number);
  if (handle == nullptr) {
    const platform::DosAnswer answer = Fail(call, 6);
    return Position{answer.carry, answer.ax, 0};
  }
  if (auto answer = ConsultFaults(call, 0x4400, number)) return Position{true, answer->ax, 0};
  const uint16_t information = DeviceInformation(*handle);
  Succeed(call, information);
  return Position{false, information, information};
}

platform::DosAnswer DosFiles::SetDeviceInformation(uint16_t number, uint16_t information) {
  const Call call = Begin(0x4401, number, 0, nullptr, information);
  Handle* handle = Find(number);
  if (handle == nullptr) return Fail(call, 6);
  if (auto answer = ConsultFaults(call, 0x4401, number)) return *answer;
  if ((information & 0xFF00) != 0 || (DeviceInformation(*handle) & 0x0080) == 0) {
    return Fail(call, 1);
  }
  handle->raw = (information & 0x0020) != 0;
  return Succeed(call, 0);
}

uint16_t DosFiles::ReadStandardInput(bool console, uint8_t* buffer, uint16_t count) {
  Machine& machine = Current();
  if (!console) {
    if (inputFd_ < 0) return 0;
    ssize_t got = 0;
    do {
      got = ::read(inputFd_, buffer, count);
    } while (got < 0 && errno == EINTR);
    return got > 0 ? static_cast<uint16_t>(got) : 0;
  }
  // The console gives one line as DOS's line input makes it: echoed, with
  // backspace, ended by CR LF.
  machine.stdio.Flush();
  machine.display.Refresh(false);
  uint16_t filled = 0;
  while (filled < count) {
    const uint8_t key = machine.stdio.ReadKey();
    if (key == 0) break;
    if (key == '\r' || key == '\n') {
      buffer[filled++] = '\r';
      if (filled < count) buffer[filled++] = '\n';
      machine.display.Teletype('\r');
      machine.display.Teletype('\n');
      break;
    }
    if (key == 0x08) {
      if (filled > 0) {
        --filled;
        for (const uint8_t echo : {uint8_t{0x08}, uint8_t{' '}, uint8_t{0x08}})
          machine.display.Teletype(echo);
      }
      continue;
    }
    buffer[filled++] = key;
    machine.display.Teletype(key);
  }
  return filled;
}

void DosFiles::WriteDevice(const Handle& handle, const uint8_t* data, uint16_t count) {
  if (handle.device != names::Device::kCon) return;  // the other devices take and drop it
  Machine& machine = Current();
  for (uint16_t i = 0; i < count; ++i) machine.display.Teletype(data[i]);
}

}  // namespace pc
