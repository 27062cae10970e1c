// The program's top level: where an abandoned operation comes back to.
#pragma once

#include <cstdint>

namespace platform {

using TopLevelRoutine = void (*)();

// Runs routine. Answers false when it returns, true when UnwindToTopLevel
// abandoned it (from any depth, interrupt handlers included). Only one such
// run is under way at a time.
bool RunAtTopLevel(TopLevelRoutine routine);

// Abandons everything under way back to the RunAtTopLevel that is running.
// Nothing that was under way runs any further; no destructor is relied on.
[[noreturn]] void UnwindToTopLevel();

// The place in the program's code named by a return address, as a segment
// and an offset.
struct CodeAddress {
  uint16_t segment = 0;
  uint16_t offset = 0;
};
CodeAddress CodeAddressOf(const void* returnAddress);

// The program's data segment as the loader leaves it: the first byte past
// the static data, that byte's offset in the segment, and the paragraphs of
// the program's memory block that lie below the segment (the PSP and the
// code, on DOS). The memory from the free start up to the end of the
// program's block (at most the 64 KB segment, less the stack) is the
// program's to use.
struct DataSegment {
  uint8_t* freeStart = nullptr;
  uint16_t freeStartOffset = 0;
  uint16_t paragraphsBelow = 0;
};
DataSegment GetDataSegment();

// Bytes the program keeps for its stack at the top of its data segment.
inline constexpr uint16_t kStackBytes = 2048;

}  // namespace platform
