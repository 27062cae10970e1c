#include "platform/pc/kernel/process.h"

namespace pc {

platform::FarPointer DefaultVector(uint8_t number) {
  // DOS's and the BIOS's own handlers live in their segments; each vector
  // gets an address of its own so that a test can tell them apart.
  return platform::FarPointer{0xF000, static_cast<uint16_t>(0xE000 + number * 4)};
}

Process::Process() {
  for (int n = 0; n < 256; ++n) vectors[n] = DefaultVector(static_cast<uint8_t>(n));
}

}  // namespace pc
