// The copy and the compare of a short value, byte-exact: nothing is read or
// written past the value's length.
#include "runtime/block_copy.h"

namespace vorla {

void CopyValueBytes(uint8_t* to, const uint8_t* from, uint16_t length, uint32_t, uint32_t) {
  __builtin_memcpy(to, from, length);
}

bool ValueBytesEqual(const uint8_t* a, const uint8_t* b, uint16_t length, uint32_t, uint32_t) {
  return __builtin_memcmp(a, b, length) == 0;
}

}  // namespace vorla
