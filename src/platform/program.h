// What the program itself provides to the platform: its entry point and its
// interrupt handlers, and the platform's entry points that those handlers
// are installed through.
#pragma once

#include <cstdint>

#include "platform/dos_types.h"

namespace vorla {

// The program. Never returns: it ends through DOS (function 4Ch or INT 20h).
[[noreturn]] void RunProgram();

// INT 00h, divide error. Never returns to the interrupted code.
[[noreturn]] void OnDivideError();

// INT 04h, overflow. Never returns to the interrupted code.
[[noreturn]] void OnOverflow();

// INT 24h, critical error. ah carries DOS's flags (bit 7 clear: a disk
// error), di's low byte the error code, deviceAttributes the attribute word
// of the failing device's header (bit 15 set: a character device). Answers
// the action for DOS (0 ignore) when it returns; otherwise it never returns
// into DOS.
uint8_t OnCriticalError(uint8_t ah, uint16_t di, uint16_t deviceAttributes);

}  // namespace vorla

namespace platform {

// The far addresses to install with function 25h so that interrupts 00h, 04h
// and 24h reach the program's handlers above.
FarPointer DivideErrorEntry();
FarPointer OverflowEntry();
FarPointer CriticalErrorEntry();

}  // namespace platform
