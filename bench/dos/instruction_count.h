// Counting the instructions the program executes, by their offset in its
// code segment. A repeated string instruction counts once per repetition
// (at least once), as a loop of the same work would.
#pragma once

#include <array>
#include <cstdint>

#include "machine.h"

namespace doscount {

struct InstructionCount {
  std::array<uint64_t, 0x10000> byOffset{};  // in the program's code segment
  uint64_t elsewhere = 0;                    // in any other segment
  uint64_t repetitions = 0;                  // beyond the first of each string instruction

  // The repeated string instruction under way: its place and CX (or ECX)
  // before it ran.
  bool repeating = false;
  bool inCodeSegment = false;
  uint16_t repeatOffset = 0;
  uint32_t countBefore = 0;
  bool wideCount = false;
  // A PUSHF ran last: the IOPL and NT bits are still to be put in its word.
  bool pushedFlags = false;

  uint64_t Total() const;
};

// Runs the loaded program to its exit (or a failure, or limit instructions)
// with every instruction counted into count.
void RunCounted(Machine& machine, InstructionCount& count, uint64_t limit);

}  // namespace doscount
