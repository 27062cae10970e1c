// The emulated display adapter: text video memory, the BIOS video services
// and the terminal view. (Filled in by the console work.)
#pragma once

#include <cstdint>
#include <string>

#include "platform/pc/machine_config.h"

namespace pc {

class HostStdio;

class Display {
 public:
  void Configure(const MachineConfig& config, HostStdio& stdio);
  // Output of the console device (CON): teletype at the BIOS cursor.
  void Teletype(uint8_t byte);
  // Draws the screen on the terminal when standard output is one; final
  // draws everything and leaves the cursor where the BIOS has it.
  void Refresh(bool final);
  void WriteScreenDump(const std::string& path) const;
};

}  // namespace pc
