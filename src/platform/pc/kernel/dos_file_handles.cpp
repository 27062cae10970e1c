// The emulated DOS file functions on handles: 3Eh, 3Fh, 40h, 42h, 4400h
// and 4401h, and the standard devices behind them.
#include <algorithm>

#include "platform/pc/kernel/dos_files.h"

namespace pc {

using platform::CriticalError;
using platform::DosError;

platform::DosAnswer DosFiles::Close(uint16_t number) {
  return CloseMeeting(number, CloseFault{});
}

platform::DosAnswer DosFiles::CloseMeeting(uint16_t number, const CloseFault& meet) {
  Handle* slot = Find(number);
  if (slot == nullptr) return Fail(DosError::kInvalidHandle);
  // DOS gives the handle back whatever the close meets: the only error DOS
  // answers for 3Eh is 6, a handle not open, and a critical-error handler
  // that never returns leaves the program no way to close it again. The
  // open file is let go on every way out.
  Handle handle = *slot;
  *slot = Handle{};
  struct LetGo {
    DosFiles* files;
    SystemFile* open;
    ~LetGo() { files->Release(open); }
  } letGo{this, handle.open};
  if (meet) {
    if (std::optional<platform::DosAnswer> answer = meet(handle.wrote)) return *answer;
  }
  if (handle.open == nullptr) return Succeed(0);
  drives::DriveFile& file = *handle.open->file;
  if (file.Dirty()) {
    bool failed = false;
    if (!PassWriteProtect(handle.drive, Area::kData, failed)) {
      if (failed) return FailCritical(CriticalError::kWriteProtect);
      file.Discard();
    }
    file.Flush();
  }
  CriticalError pending = CriticalError::kWriteFault;
  if (!ReportPendingFault(handle, pending)) return FailCritical(pending);
  if (handle.wrote && file.Unsynced()) {
    if (const drives::DriveStatus synced = file.Sync(); !synced.Ok()) {
      // The data a failed sync could not write may count as written on the
      // host from then on, and a second sync would answer success over it:
      // a retry cannot be honoured, and fails as well.
      const CriticalError fault = synced.fault.value_or(CriticalError::kWriteFault);
      if (RaiseCritical(fault, true, Area::kData, false) != Action::kIgnore) {
        return FailCritical(fault);
      }
    }
  }
  return Succeed(0);
}

platform::DosAnswer DosFiles::ReadSlowly(uint16_t number, uint8_t* buffer, uint16_t count) {
  Handle* handle = Find(number);
  if (handle == nullptr) return Fail(DosError::kInvalidHandle);
  if (handle->access == 1) return Fail(DosError::kAccessDenied);
  switch (handle->kind) {
    case HandleKind::kStandardInput:
      return Succeed(ReadStandardInput(devices_.InputIsConsole(), buffer, count));
    case HandleKind::kStandardOutput:
      return Succeed(devices_.OutputIsConsole() ? ReadStandardInput(true, buffer, count) : 0);
    case HandleKind::kDevice:
      return Succeed(handle->device == names::Device::kCon ? ReadStandardInput(true, buffer, count)
                                                           : 0);
    case HandleKind::kFree:
    case HandleKind::kFile:
      break;
  }
  if (handle->open == nullptr) return Succeed(0);
  drives::DriveFile& file = *handle->open->file;
  drives::ReadAnswer got = file.Read(handle->position, buffer, count);
  for (int attempt = 0; got.fault && attempt < 64; ++attempt) {
    const CriticalError fault = *got.fault;
    const Action action = RaiseCritical(fault, false, Area::kData, false);
    if (action == Action::kFail) return FailCritical(fault);
    if (action == Action::kIgnore) got = drives::ReadAnswer{};
    if (action == Action::kRetry) got = file.Read(handle->position, buffer, count);
  }
  if (got.fault) return FailCritical(*got.fault);
  handle->position += got.count;
  return Succeed(static_cast<uint16_t>(got.count));
}

void DosFiles::WriteEachByte(uint16_t number, const uint8_t* bytes, uint16_t count) {
  // A one-byte write on standard output hands its byte to the device and
  // changes nothing else, so the bytes of count such writes go together.
  if (number < kHandleCount && handles_[number].kind == HandleKind::kStandardOutput) {
    devices_.WriteStandardOutput(bytes, count);
    return;
  }
  for (uint16_t i = 0; i < count; ++i) Write(number, bytes + i, 1);
}

platform::DosAnswer DosFiles::WriteAtMost(uint16_t number, const uint8_t* data, uint16_t count,
                                          uint16_t limit) {
  Handle* handle = Find(number);
  if (handle == nullptr) return Fail(DosError::kInvalidHandle);
  if (handle->access == 0) return Fail(DosError::kAccessDenied);
  const uint16_t allowed = std::min(limit, count);
  switch (handle->kind) {
    case HandleKind::kStandardInput:
      if (!devices_.InputIsConsole()) return Fail(DosError::kAccessDenied);
      WriteDevice(handles_[2], data, allowed);
      return Succeed(allowed);
    case HandleKind::kStandardOutput:
      // A redirected output that takes nothing more is a short write, as
      // DOS answers one to a full disk.
      return Succeed(static_cast<uint16_t>(devices_.WriteStandardOutput(data, allowed)));
    case HandleKind::kDevice:
      WriteDevice(*handle, data, allowed);
      return Succeed(allowed);
    case HandleKind::kFree:
    case HandleKind::kFile:
      break;
  }
  return WriteFile(*handle, data, count, allowed);
}

platform::DosAnswer DosFiles::WriteFile(Handle& handle, const uint8_t* data, uint16_t count,
                                        uint16_t allowed) {
  CriticalError pending = CriticalError::kWriteFault;
  if (!ReportPendingFault(handle, pending)) return FailCritical(pending);
  bool failed = false;
  if (!PassWriteProtect(handle.drive, Area::kData, failed) || handle.open == nullptr) {
    if (failed) return FailCritical(CriticalError::kWriteProtect);
    // Ignored: the call completes as if the disk had taken the data.
    handle.position += allowed;
    return Succeed(allowed);
  }
  drives::DriveFile& file = *handle.open->file;
  handle.wrote = true;
  if (count == 0) {
    // DOS cuts (or extends) the file at the current position when asked to
    // write zero bytes. A file the drive cannot cut is a write fault.
    if (const drives::DriveStatus cut = file.Resize(handle.position); !cut.Ok()) {
      const CriticalError fault = cut.fault.value_or(CriticalError::kWriteFault);
      if (RaiseCritical(fault, true, Area::kData, false) == Action::kFail) {
        return FailCritical(fault);
      }
    }
    return Succeed(0);
  }
  return Written(handle, data, allowed, file.Write(handle.position, data, allowed));
}

uint32_t DosFiles::WriteAfterDeletes(const Handle& handle, const uint8_t* data, uint16_t allowed,
                                     uint32_t taken) {
  if (!CarryOutDeletes(handle.drive)) return 0;
  return handle.open->file->Write(handle.position + taken, data + taken, allowed - taken);
}

platform::dos::SeekAnswer DosFiles::MoveFilePointer(uint16_t number, uint8_t method,
                                                    int32_t offset) {
  const auto failed = [](platform::DosAnswer answer) {
    return platform::dos::SeekAnswer{answer.carry, answer.ax, 0};
  };
  Handle* handle = Find(number);
  if (handle == nullptr) return failed(Fail(DosError::kInvalidHandle));
  if (method > 2) return failed(Fail(DosError::kInvalidFunction));
  if (handle->kind != HandleKind::kFile) return platform::dos::SeekAnswer{};
  if (handle->open != nullptr) {
    // A seek writes out what this file holds, so that a write failure is
    // told before the program moves on.
    handle->open->file->Flush();
    CriticalError pending = CriticalError::kWriteFault;
    if (!ReportPendingFault(*handle, pending)) return failed(FailCritical(pending));
  }
  int64_t base = 0;
  if (method == 1) base = handle->position;
  if (method == 2) {
    base = handle->open != nullptr ? static_cast<int64_t>(handle->open->file->Size()) : 0;
  }
  // DOS keeps the pointer as an unsigned 32-bit number: a move before the
  // start wraps around and is not refused.
  handle->position = static_cast<uint32_t>(base + offset);
  return platform::dos::SeekAnswer{false, static_cast<uint16_t>(handle->position),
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
      return devices_.InputIsConsole() ? (0x80D3 | raw) : fileWord();
    case HandleKind::kStandardOutput:
      return devices_.OutputIsConsole() ? (0x80D3 | raw) : (handle.drive & 0x3F);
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

platform::dos::IoctlAnswer DosFiles::GetDeviceInformation(uint16_t number) {
  Handle* handle = Find(number);
  if (handle == nullptr) {
    const platform::DosAnswer answer = Fail(DosError::kInvalidHandle);
    return platform::dos::IoctlAnswer{answer.carry, answer.ax, 0};
  }
  const uint16_t information = DeviceInformation(*handle);
  return platform::dos::IoctlAnswer{false, information, information};
}

platform::DosAnswer DosFiles::SetDeviceInformation(uint16_t number, uint16_t information) {
  Handle* handle = Find(number);
  if (handle == nullptr) return Fail(DosError::kInvalidHandle);
  if ((information & 0xFF00) != 0 || (DeviceInformation(*handle) & 0x0080) == 0) {
    return Fail(DosError::kInvalidFunction);
  }
  handle->raw = (information & 0x0020) != 0;
  return Succeed(0);
}

uint16_t DosFiles::ReadStandardInput(bool console, uint8_t* buffer, uint16_t count) {
  if (!console) return devices_.ReadRedirectedInput(buffer, count);
  // The console gives one line as DOS's line input makes it: echoed, with
  // backspace, ended by CR LF.
  devices_.ShowAll();
  uint16_t filled = 0;
  while (filled < count) {
    const uint8_t key = devices_.ReadKey();
    if (key == 0) break;
    if (key == '\r' || key == '\n') {
      buffer[filled++] = '\r';
      if (filled < count) buffer[filled++] = '\n';
      devices_.WriteConsole('\r');
      devices_.WriteConsole('\n');
      break;
    }
    if (key == 0x08) {
      if (filled > 0) {
        --filled;
        for (const uint8_t echo : {uint8_t{0x08}, uint8_t{' '}, uint8_t{0x08}})
          devices_.WriteConsole(echo);
      }
      continue;
    }
    buffer[filled++] = key;
    devices_.WriteConsole(key);
  }
  return filled;
}

void DosFiles::WriteDevice(const Handle& handle, const uint8_t* data, uint16_t count) {
  if (handle.device != names::Device::kCon) return;  // the other devices take and drop it
  for (uint16_t i = 0; i < count; ++i) devices_.WriteConsole(data[i]);
}

}  // namespace pc
