// A stretch of a file that a buffer in memory holds: the file's bytes from
// start on, length of them valid.
#pragma once

#include <cstdint>

namespace pc {

struct HeldBytes {
  const uint8_t* data = nullptr;
  uint64_t start = 0;
  uint32_t length = 0;

  // Whether the stretch holds all count bytes from position on.
  bool Holds(uint64_t position, uint32_t count) const {
    return position >= start && position - start <= length && count <= length - (position - start);
  }
};

}  // namespace pc
