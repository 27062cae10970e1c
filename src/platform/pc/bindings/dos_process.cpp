// The DOS process and console-level functions of platform/dos_process.h on
// the current machine's process services.
#include "platform/dos_process.h"

#include "platform/pc/bindings/dos_call_entry.h"
#include "platform/pc/machine/machine.h"

namespace platform::dos {

Version GetVersion() {
  pc::AtDosCall();
  return pc::Current().ProcessServices().GetVersion();
}

ResizeAnswer ResizeProgramBlock(uint16_t paragraphs) {
  pc::AtDosCall();
  return pc::Current().ProcessServices().ResizeProgramBlock(paragraphs);
}

FarPointer GetVector(uint8_t number) {
  pc::AtDosCall();
  return pc::Current().ProcessServices().GetVector(number);
}

void SetVector(uint8_t number, FarPointer handler) {
  pc::AtDosCall();
  pc::Current().ProcessServices().SetVector(number, handler);
}

uint8_t GetBreakChecking() {
  pc::AtDosCall();
  return pc::Current().ProcessServices().GetBreakChecking();
}

void SetBreakChecking(uint8_t state) {
  pc::AtDosCall();
  pc::Current().ProcessServices().SetBreakChecking(state);
}

void DirectConsoleOutput(uint8_t byte) {
  pc::AtDosCall();
  pc::Current().ProcessServices().DirectConsoleOutput(byte);
}

uint8_t FlushAndReadKey() {
  pc::AtDosCall();
  pc::Machine& machine = pc::Current();
  // A signal during the wait is acted on at once: a stop request abandons
  // the wait with the terminal's settings given back.
  return machine.ProcessServices().FlushAndReadKey([&machine] { pc::ServiceSignals(machine); });
}

void Terminate(uint8_t exitCode) {
  pc::AtDosCall();
  throw pc::Current().ProcessServices().Terminate(exitCode);
}

void TerminateOld() {
  pc::AtDosCall();
  throw pc::Current().ProcessServices().TerminateOld();
}

}  // namespace platform::dos
