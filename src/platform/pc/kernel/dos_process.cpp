#include "platform/pc/kernel/dos_process.h"

#include "platform/dos_error_codes.h"

namespace pc {

using platform::Code;
using platform::DosError;

platform::dos::Version DosProcess::GetVersion() {
  // Function 30h is one of the calls a critical-error handler may make; it
  // takes DOS out of its critical-error state.
  process_.inCriticalError = false;
  if (process_.dosMajor < 2) return platform::dos::Version{0, 0};
  return platform::dos::Version{process_.dosMajor, process_.dosMinor};
}

platform::dos::ResizeAnswer DosProcess::ResizeProgramBlock(uint16_t paragraphs) {
  if (paragraphs > process_.freeParagraphs) {
    const uint32_t largest = process_.freeParagraphs > 0xFFFF ? 0xFFFF : process_.freeParagraphs;
    return platform::dos::ResizeAnswer{true, Code(DosError::kNotEnoughMemory),
                                       static_cast<uint16_t>(largest)};
  }
  process_.blockParagraphs = paragraphs;
  return platform::dos::ResizeAnswer{false, 0, paragraphs};
}

platform::FarPointer DosProcess::GetVector(uint8_t number) {
  return process_.vectors[number];
}

void DosProcess::SetVector(uint8_t number, platform::FarPointer handler) {
  process_.vectors[number] = handler;
}

uint8_t DosProcess::GetBreakChecking() {
  return process_.breakChecking;
}

void DosProcess::SetBreakChecking(uint8_t state) {
  process_.breakChecking = state != 0 ? 1 : 0;
}

void DosProcess::DirectConsoleOutput(uint8_t byte) {
  devices_.WriteStandardOutput(&byte, 1);
}

uint8_t DosProcess::FlushAndReadKey(const std::function<void()>& interrupted) {
  // What the program wrote reaches the user before it waits for the key.
  devices_.ShowAll();
  return devices_.WaitForKey(interrupted);
}

ProcessExit DosProcess::Terminate(uint8_t exitCode) {
  return ProcessExit{exitCode, false};
}

ProcessExit DosProcess::TerminateOld() {
  return ProcessExit{0, true};
}

}  // namespace pc
