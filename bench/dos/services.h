// The DOS (INT 21h, INT 20h) and BIOS video (INT 10h) services the counted
// program calls, answered by the host: no instruction of theirs is emulated,
// so none is counted.
#pragma once

#include "machine.h"

namespace doscount {

// INT 21h: the function in AH. Stops the run on a function it does not know.
void CallDos(Machine& machine);

// INT 10h: the function in AH, on an 80x25 colour text screen of a VGA.
void CallVideo(Machine& machine);

// Answers through carry and AX, as DOS does.
void Succeed(Machine& machine, uint16_t ax);
void FailWith(Machine& machine, uint16_t error);

// The screen's text, one line of 80 characters a row, blanks at the right
// removed.
std::string ScreenText(const Machine& machine);

}  // namespace doscount
