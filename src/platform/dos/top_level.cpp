// The program's top level on real DOS, the places of its code and data, and
// the bridges from the interrupt entries into the program's handlers.
#include "platform/top_level.h"

#include "platform/dos/service_calls.h"
#include "platform/program.h"

extern "C" {
// Where the string space may begin, past the static data (exe.ld).
extern uint8_t vorlaStaticEnd[];

// The interrupt entries (interrupt_entries.S).
void VorlaDivideErrorEntry();
void VorlaOverflowEntry();
void VorlaCriticalErrorEntry();
}

namespace platform {
namespace {

// __builtin_setjmp's buffer: the frame pointer, the resume address, the
// stack pointer and two words of its own.
void* topLevel[5] = {};

uint16_t CodeSegment() {
  uint16_t segment = 0;
  asm("movw %%cs, %w0" : "=r"(segment));
  return segment;
}

uint16_t OffsetOf(const void* place) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(place));
}

FarPointer EntryOf(void (*entry)()) {
  return FarPointer{CodeSegment(), OffsetOf(reinterpret_cast<const void*>(entry))};
}

}  // namespace

bool RunAtTopLevel(TopLevelRoutine routine) {
  if (__builtin_setjmp(topLevel) != 0) return true;
  routine();
  return false;
}

void UnwindToTopLevel() {
  __builtin_longjmp(topLevel, 1);
}

CodeAddress CodeAddressOf(const void* returnAddress) {
  return CodeAddress{CodeSegment(), OffsetOf(returnAddress)};
}

DataSegment GetDataSegment() {
  uint16_t segment = 0;
  asm("movw %%ds, %w0" : "=r"(segment));
  return DataSegment{vorlaStaticEnd, OffsetOf(vorlaStaticEnd),
                     static_cast<uint16_t>(segment - vorlaProgramPrefix)};
}

FarPointer DivideErrorEntry() {
  return EntryOf(&VorlaDivideErrorEntry);
}

FarPointer OverflowEntry() {
  return EntryOf(&VorlaOverflowEntry);
}

FarPointer CriticalErrorEntry() {
  return EntryOf(&VorlaCriticalErrorEntry);
}

}  // namespace platform

// Called by the interrupt entries on the program's own stack, with DS and ES
// set to the program's data segment.
extern "C" {

[[noreturn, gnu::regparm(3)]] void VorlaDivideError() {
  vorla::OnDivideError();
}

[[noreturn, gnu::regparm(3)]] void VorlaOverflow() {
  vorla::OnOverflow();
}

// ah: DOS's flags; di: the error code in its low byte; attributes: the
// attribute word of the failing device's header. Answers the action in AL.
[[gnu::regparm(3)]] uint8_t VorlaCriticalError(uint16_t ah, uint16_t di, uint16_t attributes) {
  return vorla::OnCriticalError(static_cast<uint8_t>(ah), di, attributes);
}
}
