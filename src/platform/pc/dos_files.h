// The emulated DOS file services on host directories. (Filled in by the
// Text files work.)
#pragma once

#include <cstdint>

#include "platform/pc/machine_config.h"

namespace pc {

class DosFiles {
 public:
  void Configure(const MachineConfig& config);
  // Handles the program holds beyond the five standard ones.
  int OpenProgramHandles() const { return 0; }
  // DOS closes every handle of a process that terminates.
  void CloseAllAtExit() {}
};

}  // namespace pc
