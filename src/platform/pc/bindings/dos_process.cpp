// The emulated DOS's process and console-level services.
#include "platform/dos_process.h"

#include "platform/dos_error_codes.h"

#include <utility>

#include "platform/pc/bindings/dos_call_entry.h"
#include "platform/pc/machine/machine.h"

namespace platform::dos {
namespace {

size_t Log(uint16_t function, uint16_t handle = 0) {
  pc::DosCall call;
  call.function = function;
  call.handle = handle;
  return pc::Current().calls.Record(std::move(call));
}

}  // namespace

Version GetVersion() {
  pc::AtDosCall();
  pc::Machine& machine = pc::Current();
  Log(0x30);
  // Function 30h is one of the calls a critical-error handler may make; it
  // takes DOS out of its critical-error state.
  machine.process.inCriticalError = false;
  if (machine.process.dosMajor < 2) return Version{0, 0};
  return Version{machine.process.dosMajor, machine.process.dosMinor};
}

ResizeAnswer ResizeProgramBlock(uint16_t paragraphs) {
  pc::AtDosCall();
  pc::Process& process = pc::Current().process;
  const size_t call = Log(0x4A);
  if (paragraphs > process.freeParagraphs) {
    pc::Current().calls.Answer(call, true, Code(DosError::kNotEnoughMemory));
    const uint32_t largest = process.freeParagraphs > 0xFFFF ? 0xFFFF : process.freeParagraphs;
    return ResizeAnswer{true, Code(DosError::kNotEnoughMemory), static_cast<uint16_t>(largest)};
  }
  process.blockParagraphs = paragraphs;
  return ResizeAnswer{false, 0, paragraphs};
}

FarPointer GetVector(uint8_t number) {
  pc::AtDosCall();
  Log(0x35);
  return pc::Current().process.vectors[number];
}

void SetVector(uint8_t number, FarPointer handler) {
  pc::AtDosCall();
  Log(0x25);
  pc::Current().process.vectors[number] = handler;
}

uint8_t GetBreakChecking() {
  pc::AtDosCall();
  Log(0x3300);
  return pc::Current().process.breakChecking;
}

void SetBreakChecking(uint8_t state) {
  pc::AtDosCall();
  Log(0x3301);
  pc::Current().process.breakChecking = state != 0 ? 1 : 0;
}

void DirectConsoleOutput(uint8_t byte) {
  pc::AtDosCall();
  Log(0x06);
  pc::Current().WriteStandardOutput(&byte, 1);
}

uint8_t FlushAndReadKey() {
  pc::AtDosCall();
  pc::Machine& machine = pc::Current();
  Log(0x0C);
  machine.stdio.Flush();
  machine.display.Refresh(false);
  // A signal during the wait is acted on at once: a stop request abandons
  // the wait with the terminal's settings given back.
  return machine.stdio.ReadKey([&machine] { pc::ServiceSignals(machine); });
}

void Terminate(uint8_t exitCode) {
  pc::AtDosCall();
  Log(0x4C);
  throw pc::ProcessExit{exitCode, false};
}

void TerminateOld() {
  pc::AtDosCall();
  throw pc::ProcessExit{0, true};
}

}  // namespace platform::dos
