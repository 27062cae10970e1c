// The entry of every DOS call of the emulated PC: where the host's signals
// reach the program. A request to stop (SIGINT, SIGTERM, SIGHUP) ends the
// process at the first DOS call that is not inside the route file's
// replacement (Machine::replacementUnderway): a replacement once begun by
// the delete completes with the rename, so the route file is always either
// the old one or the new one. The process then ends as DOS ends one, its
// files closed, with exit code 128 plus the signal number. The suspend key
// gives the terminal back before the process stops; going on, and a new
// terminal size, draw the screen again.
#pragma once

#include "platform/pc/machine/host_signals.h"

namespace pc {

class Machine;

// Acts on whatever signal arrived. Throws ProcessExit for a stop request
// outside the replacement.
void ServiceSignals(Machine& machine);

// The check on the way into a DOS call: one load while no signal arrived.
void AtDosCallSlowly();
inline void AtDosCall() {
  if (signals::Pending()) [[unlikely]] {
    AtDosCallSlowly();
  }
}

}  // namespace pc
