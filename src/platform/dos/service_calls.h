// The two ways the DOS backend reaches the real services, INT 21h and
// INT 10h with a block of registers; the one helper that loads the block for
// a service; and the one place that turns DOS's carry and AX into an answer.
#pragma once

#include <cstdint>

#include "platform/dos_types.h"

namespace platform::dos_backend {

// The registers a service takes and gives back. Segment registers are not in
// the block: DS and ES always hold the program's data segment, which is
// where every buffer and path lies.
struct Registers {
  uint16_t ax = 0;
  uint16_t bx = 0;
  uint16_t cx = 0;
  uint16_t dx = 0;
  uint16_t si = 0;
  uint16_t di = 0;
  uint16_t carry = 0;  // 1 when the service returned with carry set
};

}  // namespace platform::dos_backend

// Implemented in assembly (service_calls.S). Each loads the registers from
// the block, raises the interrupt and stores the registers and the carry flag
// back; DS, ES and BP are kept, whatever the service does to them.
extern "C" {
// INT 21h. Also records the stack pointer at the call, where the
// critical-error entry takes the program's stack up again.
[[gnu::regparm(3)]] void VorlaCallDos(platform::dos_backend::Registers* registers);
// INT 10h.
[[gnu::regparm(3)]] void VorlaCallVideo(platform::dos_backend::Registers* registers);

// The PSP's segment, where the program's memory block starts: ES at the
// program's entry, recorded by the start-up (start_up.S). The services that
// take the PSP (function 4Ah, INT 20h) get it from here, since ES holds the
// data segment.
extern uint16_t vorlaProgramPrefix;
}

namespace platform::dos_backend {

enum class Interrupt : uint8_t { kDos, kVideo };

// Raises the interrupt with AX, BX, CX and DX as given, SI and DI 0, and
// answers the registers as the service left them. Inline: the block is
// built where the values are known, which is smaller than passing them on.
inline Registers Call(Interrupt interrupt, uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
  Registers registers{.ax = ax, .bx = bx, .cx = cx, .dx = dx};
  if (interrupt == Interrupt::kDos) {
    VorlaCallDos(&registers);
  } else {
    VorlaCallVideo(&registers);
  }
  return registers;
}

inline Registers CallDos(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  return Call(Interrupt::kDos, ax, bx, cx, dx);
}

inline Registers CallVideo(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  return Call(Interrupt::kVideo, ax, bx, cx, dx);
}

// The offset of a pointer into the program's data segment, as DOS takes it
// in DX, SI or DI.
inline uint16_t OffsetOf(const void* pointer) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(pointer));
}

// DOS's answer for a function that reports failure through the carry flag.
inline DosAnswer AnswerOf(const Registers& registers) {
  return DosAnswer{registers.carry != 0, registers.ax};
}

}  // namespace platform::dos_backend
