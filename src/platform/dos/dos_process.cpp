// DOS process and console-level services on the real INT 21h and INT 20h.
#include "platform/dos_process.h"

#include "platform/dos/service_calls.h"

namespace platform::dos {

using dos_backend::AnswerOf;
using dos_backend::CallDos;
using dos_backend::DosResult;

Version GetVersion() {
  const DosResult answer = CallDos(0x3000);
  return Version{static_cast<uint8_t>(answer.ax), static_cast<uint8_t>(answer.ax >> 8)};
}

ResizeAnswer ResizeProgramBlock(uint16_t paragraphs) {
  // The block starts at the PSP, which function 4Ah takes in ES.
  uint16_t ax = 0x4A00;
  uint16_t bx = paragraphs;
  bool carry = false;
  asm volatile(
      "pushw %%es\n\t"
      "movw %w[prefix], %%es\n\t"
      "int $0x21\n\t"
      "popw %%es"
      : "+a"(ax), "+b"(bx), "=@ccc"(carry)
      : [prefix] "r"(vorlaProgramPrefix)
      : "memory");
  return ResizeAnswer{carry, ax, bx};
}

FarPointer GetVector(uint8_t number) {
  uint16_t segment = 0;
  uint16_t offset = 0;
  asm volatile(
      "pushw %%es\n\t"
      "int $0x21\n\t"
      "movw %%es, %w0\n\t"
      "popw %%es"
      : "=r"(segment), "=b"(offset)
      : "a"(static_cast<uint16_t>(0x3500 | number))
      : "memory");
  return FarPointer{segment, offset};
}

void SetVector(uint8_t number, FarPointer handler) {
  asm volatile(
      "pushw %%ds\n\t"
      "movw %w2, %%ds\n\t"
      "int $0x21\n\t"
      "popw %%ds"
      :
      : "a"(static_cast<uint16_t>(0x2500 | number)), "d"(handler.offset), "r"(handler.segment)
      : "memory");
}

IoctlAnswer GetDeviceInformation(uint16_t handle) {
  const DosResult answer = CallDos(0x4400, handle);
  return IoctlAnswer{answer.carry, answer.ax, answer.dx};
}

DosAnswer SetDeviceInformation(uint16_t handle, uint16_t information) {
  return AnswerOf(CallDos(0x4401, handle, 0, information));
}

uint8_t GetBreakChecking() {
  return static_cast<uint8_t>(CallDos(0x3300).dx);
}

void SetBreakChecking(uint8_t state) {
  CallDos(0x3301, 0, 0, state);
}

void DirectConsoleOutput(uint8_t byte) {
  CallDos(0x0600, 0, 0, byte);
}

uint8_t FlushAndReadKey() {
  return static_cast<uint8_t>(CallDos(0x0C07).ax);
}

void Terminate(uint8_t exitCode) {
  CallDos(static_cast<uint16_t>(0x4C00 | exitCode));
  for (;;) {
  }
}

void TerminateOld() {
  // INT 20h takes the PSP's segment in CS: a far return to PSP:0000, where
  // DOS keeps an INT 20h instruction.
  asm volatile(
      "pushw %w0\n\t"
      "pushw $0\n\t"
      "lretw"
      :
      : "r"(vorlaProgramPrefix)
      : "memory");
  for (;;) {
  }
}

}  // namespace platform::dos
