// The DOS services as the platform functions reach them: the kernel itself,
// or the instrument layer that stands in front of it in tests. Each takes
// its inputs and answers as the platform header's function of the same name
// says.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/dos_file.h"
#include "platform/dos_process.h"
#include "platform/dos_types.h"
#include "platform/pc/kernel/process.h"

namespace pc {

// The file services: platform/dos_file.h, and 4400h/4401h of
// platform/dos_process.h.
class DosServices {
 public:
  virtual uint8_t GetCurrentDrive() = 0;
  virtual void SetDiskTransferArea(uint8_t* area) = 0;
  virtual platform::DosAnswer Create(const char* path, uint16_t attributes) = 0;
  virtual platform::DosAnswer Open(const char* path, uint8_t access) = 0;
  virtual platform::DosAnswer Close(uint16_t handle) = 0;
  virtual platform::DosAnswer Read(uint16_t handle, uint8_t* buffer, uint16_t count) = 0;
  virtual platform::DosAnswer Write(uint16_t handle, const uint8_t* data, uint16_t count) = 0;
  virtual void WriteEachByte(uint16_t handle, const uint8_t* bytes, uint16_t count) = 0;
  virtual platform::dos::SeekAnswer MoveFilePointer(uint16_t handle, uint8_t method,
                                                    int32_t offset) = 0;
  virtual platform::DosAnswer Delete(const char* path) = 0;
  virtual platform::DosAnswer FindFirst(const char* path, uint16_t attributes) = 0;
  virtual platform::DosAnswer FindNext() = 0;
  virtual platform::DosAnswer Rename(const char* oldPath, const char* newPath) = 0;
  virtual platform::dos::ExtendedError GetExtendedError() = 0;
  virtual void ResetDisk() = 0;
  virtual uint8_t SelectDisk(uint8_t drive) = 0;
  virtual platform::DosAnswer GetCurrentDirectory(uint8_t drive, char* buffer) = 0;
  virtual platform::dos::IoctlAnswer GetDeviceInformation(uint16_t handle) = 0;
  virtual platform::DosAnswer SetDeviceInformation(uint16_t handle, uint16_t information) = 0;

 protected:
  ~DosServices() = default;
};

// The process and console-level services of platform/dos_process.h.
class DosProcessServices {
 public:
  virtual platform::dos::Version GetVersion() = 0;
  virtual platform::dos::ResizeAnswer ResizeProgramBlock(uint16_t paragraphs) = 0;
  virtual platform::FarPointer GetVector(uint8_t number) = 0;
  virtual void SetVector(uint8_t number, platform::FarPointer handler) = 0;
  virtual uint8_t GetBreakChecking() = 0;
  virtual void SetBreakChecking(uint8_t state) = 0;
  virtual void DirectConsoleOutput(uint8_t byte) = 0;
  // interrupted runs each time a host signal interrupts the wait for the
  // key, for the machine to act on it; it may throw to end the process.
  virtual uint8_t FlushAndReadKey(const std::function<void()>& interrupted) = 0;
  // 4Ch and INT 20h answer how the process ends, which the platform
  // function throws.
  virtual ProcessExit Terminate(uint8_t exitCode) = 0;
  virtual ProcessExit TerminateOld() = 0;

 protected:
  ~DosProcessServices() = default;
};

}  // namespace pc
