// DOS process and console-level services (INT 21h, INT 20h).
#pragma once

#include <cstdint>

#include "platform/dos_types.h"

namespace platform::dos {

// Function 30h, get DOS version. AL is the major version (0 under DOS 1.x),
// AH the minor version in hundredths: 2.10 answers major 2, minor 10.
struct Version {
  uint8_t major = 0;
  uint8_t minor = 0;
};
Version GetVersion();

// Function 4Ah, resize memory block, applied to the program's own block (the
// one that starts at its PSP). With carry set, AX is the error code (8: not
// enough memory) and BX the largest size in paragraphs the block can have.
struct ResizeAnswer {
  bool carry = false;
  uint16_t ax = 0;
  uint16_t bx = 0;
};
ResizeAnswer ResizeProgramBlock(uint16_t paragraphs);

// Function 35h, get interrupt vector: ES:BX.
FarPointer GetVector(uint8_t number);

// Function 25h, set interrupt vector from DS:DX.
void SetVector(uint8_t number, FarPointer handler);

// Function 4400h, IOCTL get device information. With carry clear, DX is the
// device information word: bit 7 set for a character device, then bit 0
// console input, bit 1 console output, bit 5 raw mode. With carry set, AX is
// the DOS error code (6: invalid handle).
struct IoctlAnswer {
  bool carry = false;
  uint16_t ax = 0;
  uint16_t dx = 0;
};
IoctlAnswer GetDeviceInformation(uint16_t handle);

// Function 4401h, IOCTL set device information. DH must be zero; only
// character devices take it (a disk file answers carry with AX = 1).
DosAnswer SetDeviceInformation(uint16_t handle, uint16_t information);

// Function 33h, AL = 00h: the Ctrl-Break checking state in DL (0 off, 1 on).
uint8_t GetBreakChecking();

// Function 33h, AL = 01h: sets Ctrl-Break checking from DL.
void SetBreakChecking(uint8_t state);

// Function 06h, direct console output of DL (DL must not be FFh). The byte
// goes to standard output, wherever it is redirected, without break checks.
void DirectConsoleOutput(uint8_t byte);

// Function 0Ch with AL = 07h: empties the keyboard's type-ahead buffer, then
// waits for one key without echo and answers its character in AL.
uint8_t FlushAndReadKey();

// Function 4Ch, terminate with the exit code in AL. Never returns.
[[noreturn]] void Terminate(uint8_t exitCode);

// INT 20h, the DOS 1.x way of ending a program. Never returns.
[[noreturn]] void TerminateOld();

}  // namespace platform::dos
