#include "platform/pc/kernel/process.h"

#include <sys/mman.h>

#include <new>

namespace pc {

platform::FarPointer DefaultVector(uint8_t number) {
  // DOS's and the BIOS's own handlers live in their segments; each vector
  // gets an address of its own so that a test can tell them apart.
  return platform::FarPointer{0xF000, static_cast<uint16_t>(0xE000 + number * 4)};
}

namespace {

// Pages of zeros mapped for the segment, which the host fills only as they
// are touched (a zeroed allocation writes every one of them at once).
Process::Segment* MapSegment() {
  void* pages = ::mmap(nullptr, sizeof(Process::Segment), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) throw std::bad_alloc();
  return static_cast<Process::Segment*>(pages);
}

}  // namespace

void Process::SegmentRelease::operator()(Segment* segment) const {
  ::munmap(segment, sizeof(Segment));
}

Process::Process() : dataSegment(MapSegment()) {
  for (int n = 0; n < 256; ++n) vectors[n] = DefaultVector(static_cast<uint8_t>(n));
}

}  // namespace pc
