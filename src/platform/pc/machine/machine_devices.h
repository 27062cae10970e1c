// The character devices of the emulated PC as the kernel reaches them: the
// display for the console's screen, the host's standard streams for the
// keyboard and for redirected input and output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/pc/display/display.h"
#include "platform/pc/host/host_stdio.h"
#include "platform/pc/kernel/character_devices.h"

namespace pc {

class MachineDevices final : public CharacterDevices {
 public:
  MachineDevices(HostStdio& stdio, Display& display) : stdio_(stdio), display_(display) {}

  bool InputIsConsole() const override { return stdio_.InputIsConsole(); }
  bool OutputIsConsole() const override { return stdio_.OutputIsConsole(); }
  size_t WriteStandardOutput(const uint8_t* data, size_t count) override {
    if (stdio_.OutputIsConsole()) return WriteScreen(data, count);
    stdio_.WriteOutput(data, count);
    // A write after the host lost standard output is a failed write.
    return stdio_.OutputError() == 0 ? count : 0;
  }
  void WriteConsole(uint8_t byte) override { display_.Teletype(byte); }
  void ShowAll() override {
    stdio_.Flush();
    display_.Refresh(false);
  }
  uint8_t ReadKey() override { return stdio_.ReadKey(); }
  uint8_t WaitForKey(const std::function<void()>& interrupted) override {
    return stdio_.ReadKey(interrupted);
  }
  uint16_t ReadRedirectedInput(uint8_t* buffer, uint16_t count) override {
    return static_cast<uint16_t>(stdio_.ReadInput(buffer, count));
  }

 private:
  // Out of line, so that a redirected output's write, the program's every
  // one, keeps no registers of the screen's loop.
  [[gnu::noinline]] size_t WriteScreen(const uint8_t* data, size_t count) {
    for (size_t i = 0; i < count; ++i) display_.Teletype(data[i]);
    return count;
  }

  HostStdio& stdio_;
  Display& display_;
};

}  // namespace pc
