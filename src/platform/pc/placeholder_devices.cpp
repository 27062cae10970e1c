// Stand-ins until the display and the file services land.
#include "platform/pc/display.h"
#include "platform/pc/dos_files.h"

namespace pc {
void Display::Configure(const MachineConfig&, HostStdio&) {}
void Display::Teletype(uint8_t) {}
void Display::Refresh(bool) {}
void Display::WriteScreenDump(const std::string&) const {}
void DosFiles::Configure(const MachineConfig&) {}
}  // namespace pc

#include "platform/dos_process.h"
#include "platform/pc/machine.h"

namespace platform::dos {
IoctlAnswer GetDeviceInformation(uint16_t handle) {
  pc::Machine& machine = pc::Current();
  const bool console =
      handle == 0 ? machine.stdio.InputIsConsole() : machine.stdio.OutputIsConsole();
  return IoctlAnswer{false, 0, static_cast<uint16_t>(console ? 0x80D3 : 0x0002)};
}
}  // namespace platform::dos
