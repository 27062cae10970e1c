// How the DOS backend reaches the real services: INT 21h and INT 10h with
// the registers passed in registers (the answer of INT 21h: AX, DX and the
// carry; INT 10h this way only for the services that answer nothing); the
// same with a block of registers, for the few services that take or answer
// more; and the one place that turns DOS's carry and AX into an answer.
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

// Implemented in assembly (service_calls.S). DS, ES and BP are kept,
// whatever the service does to them.
extern "C" {
// INT 21h with AX, DX, CX and BX (BX in the high half of bxcx); answers AX
// in bits 0 to 15, the carry in bit 16 and DX in bits 32 to 47. Records the
// stack pointer as VorlaCallDos does. Keeps DS, ES, EBX, ESI, EDI and EBP.
[[gnu::regparm(3)]] uint64_t VorlaDos(uint32_t ax, uint32_t dx, uint32_t bxcx);
// Function 40h on handle once for each of count bytes, in order, CX = 1,
// the answers ignored.
[[gnu::regparm(3)]] void VorlaWriteEachByte(uint16_t handle, const uint8_t* bytes, uint16_t count);
// INT 10h with AX, DX, CX and BX as VorlaDos takes them, for a service that
// answers nothing.
[[gnu::regparm(3)]] void VorlaVideo(uint32_t ax, uint32_t dx, uint32_t bxcx);
// INT 21h with the block: loads the registers from it, raises the interrupt
// and stores the registers and the carry flag back. Also records the stack
// pointer at the call, where the critical-error entry takes the program's
// stack up again.
[[gnu::regparm(3)]] void VorlaCallDos(platform::dos_backend::Registers* registers);
// INT 10h with the block, as VorlaCallDos.
[[gnu::regparm(3)]] void VorlaCallVideo(platform::dos_backend::Registers* registers);

// The PSP's segment, where the program's memory block starts: ES at the
// program's entry, recorded by the start-up (start_up.S). The services that
// take the PSP (function 4Ah, INT 20h) get it from here, since ES holds the
// data segment.
extern uint16_t vorlaProgramPrefix;
}

namespace platform::dos_backend {

// What a DOS function answers in AX, DX and the carry flag.
struct DosResult {
  uint16_t ax = 0;
  uint16_t dx = 0;
  bool carry = false;
};

// Calls the DOS function with AX, BX, CX and DX as given; SI and DI are
// the program's, which no function called this way takes. Inline at every
// use, so that a call passes its registers straight to VorlaDos.
[[gnu::always_inline]] inline DosResult CallDos(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0,
                                                uint16_t dx = 0) {
  const uint64_t answer = VorlaDos(ax, dx, uint32_t{bx} << 16 | cx);
  return DosResult{static_cast<uint16_t>(answer), static_cast<uint16_t>(answer >> 32),
                   (answer & 0x10000) != 0};
}

// Raises INT 10h with AX, BX, CX and DX as given and answers the registers
// as the BIOS left them.
inline Registers CallVideo(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  Registers registers{.ax = ax, .bx = bx, .cx = cx, .dx = dx};
  VorlaCallVideo(&registers);
  return registers;
}

// INT 10h for a service that answers nothing.
inline void Video(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  VorlaVideo(ax, dx, uint32_t{bx} << 16 | cx);
}

// The offset of a pointer into the program's data segment, as DOS takes it
// in DX, SI or DI.
inline uint16_t OffsetOf(const void* pointer) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(pointer));
}

// DOS's answer for a function that reports failure through the carry flag.
inline DosAnswer AnswerOf(const DosResult& result) {
  return DosAnswer{result.carry, result.ax};
}

inline DosAnswer AnswerOf(const Registers& registers) {
  return DosAnswer{registers.carry != 0, registers.ax};
}

}  // namespace platform::dos_backend
