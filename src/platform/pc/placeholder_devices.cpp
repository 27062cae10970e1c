// Stand-ins until the file services land.
#include "platform/pc/dos_files.h"

namespace pc {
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
