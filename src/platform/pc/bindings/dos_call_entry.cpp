#include "platform/pc/bindings/dos_call_entry.h"

#include "platform/pc/machine/machine.h"

namespace pc {

void ServiceSignals(Machine& machine) {
  const signals::Arrived arrived = signals::Take();
  if (arrived.suspend) {
    machine.display.SuspendView();
    signals::SuspendProcess();
  }
  // Going on after any stop (the suspend key's, or a SIGSTOP from outside)
  // or a new size: the shell may have drawn over the screen meanwhile.
  if (arrived.suspend || arrived.resumed || arrived.resized) machine.display.RedrawView();
  if (arrived.stop != 0 && !machine.replacementUnderway) {
    throw ProcessExit{static_cast<uint8_t>(128 + arrived.stop), false};
  }
}

void AtDosCallSlowly() {
  ServiceSignals(Current());
}

}  // namespace pc
