// The host's top level: an abandoned operation unwinds as a C++ exception,
// so the emulated PC's own frames on the way give back what they hold.
#include "platform/top_level.h"

#include "platform/pc/machine/machine.h"
#include "platform/program.h"

namespace platform {

bool RunAtTopLevel(TopLevelRoutine routine) {
  try {
    routine();
  } catch (const pc::TopLevelUnwind&) {
    return true;
  }
  return false;
}

void UnwindToTopLevel() {
  throw pc::TopLevelUnwind{};
}

CodeAddress CodeAddressOf(const void* returnAddress) {
  // Offsets from a fixed function of the program, so that each place has a
  // stable address for the life of a build.
  const auto anchor = reinterpret_cast<uintptr_t>(&vorla::RunProgram);
  const auto place = reinterpret_cast<uintptr_t>(returnAddress);
  return CodeAddress{pc::kProgramSegment, static_cast<uint16_t>(place - anchor + 0x100)};
}

DataSegment GetDataSegment() {
  auto& segment = *pc::Current().process.dataSegment;
  return DataSegment{segment.data() + pc::kStaticDataEnd, pc::kStaticDataEnd};
}

FarPointer DivideErrorEntry() {
  return FarPointer{pc::kProgramSegment, 0x0104};
}
FarPointer OverflowEntry() {
  return FarPointer{pc::kProgramSegment, 0x0108};
}
FarPointer CriticalErrorEntry() {
  return FarPointer{pc::kProgramSegment, 0x010C};
}

}  // namespace platform
