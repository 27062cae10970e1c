// Values that DOS and the BIOS hand over in registers, shared by every
// platform service.
#pragma once

#include <cstdint>

namespace platform {

// The answer of a DOS function that reports failure through the carry flag:
// with carry clear AX holds the function's result, with carry set AX holds
// the DOS error code.
struct DosAnswer {
  bool carry = false;
  uint16_t ax = 0;
};

// A far address as DOS keeps it in the interrupt vector table.
struct FarPointer {
  uint16_t segment = 0;
  uint16_t offset = 0;

  friend bool operator==(FarPointer a, FarPointer b) = default;
};

}  // namespace platform
