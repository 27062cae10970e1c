// How the kernel reaches the handler at vector 24h when a call meets a disk
// or device fault.
#pragma once

#include <cstdint>

namespace pc {

class CriticalErrorPath {
 public:
  // Calls the handler the way DOS does: ah the flags (bit 7 clear for a
  // disk, bit 0 set for a write, bits 1-2 the area, bits 3-5 the actions
  // allowed), di the error code, deviceAttributes the failing device's
  // attribute word. Answers the handler's action (AL); the program's handler
  // may instead never return.
  virtual uint8_t Raise(uint8_t ah, uint16_t di, uint16_t deviceAttributes) = 0;

 protected:
  ~CriticalErrorPath() = default;
};

}  // namespace pc
