// The process part of the emulated PC: DOS version, the program's memory
// block and data segment, the interrupt vector table, Ctrl-Break checking and
// the way the program ends.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/dos_types.h"

namespace pc {

// Thrown by the emulated DOS when the program terminates; caught by Run().
struct ProcessExit {
  uint8_t exitCode = 0;
  bool throughInt20 = false;
};

// Thrown by UnwindToTopLevel; caught by RunAtTopLevel.
struct TopLevelUnwind {};

// The emulated loader puts the program's static data below this offset of
// its data segment, so that a full 64 KB block leaves 61418 bytes for the
// string space above it and below the 2 KB stack.
inline constexpr uint16_t kStaticDataEnd = 2070;
inline constexpr uint16_t kProgramSegment = 0x0C00;

// The vectors DOS and the BIOS have in place before the program runs.
platform::FarPointer DefaultVector(uint8_t number);

struct Process {
  uint8_t dosMajor = 5;
  uint8_t dosMinor = 0;
  uint32_t freeParagraphs = 640 * 64;  // what DOS can give the program's block
  uint32_t blockParagraphs = 0;        // the block's size now
  std::array<platform::FarPointer, 256> vectors{};
  uint8_t breakChecking = 0;
  bool inCriticalError = false;  // from INT 24h until the program calls 30h
  uint32_t criticalErrorsRaised = 0;
  // The program's data segment, all zero as the loader leaves it. Its pages
  // come from the host as the program first touches them: a short run
  // touches few.
  using Segment = std::array<uint8_t, 65536>;
  struct SegmentRelease {
    void operator()(Segment* segment) const;
  };
  std::unique_ptr<Segment, SegmentRelease> dataSegment;

  Process();
};

}  // namespace pc
