// The emulated DOS's process and console-level services: the version it
// reports, the program's memory block, the interrupt vectors, Ctrl-Break
// checking, direct console output, the keyboard wait and the way the
// program ends. They act on the process's state (process.h) and reach the
// screen and keyboard only through the character devices.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/dos_process.h"
#include "platform/dos_types.h"
#include "platform/pc/kernel/character_devices.h"
#include "platform/pc/kernel/dos_services.h"
#include "platform/pc/kernel/process.h"

namespace pc {

class DosProcess final : public DosProcessServices {
 public:
  DosProcess(Process& process, CharacterDevices& devices) : process_(process), devices_(devices) {}
  DosProcess(const DosProcess&) = delete;
  DosProcess& operator=(const DosProcess&) = delete;

  // The services, as platform/dos_process.h describes them.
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
  Process& process_;
  CharacterDevices& devices_;
};

}  // namespace pc
