// The PC text screen as the program uses it.
#pragma once

#include <cstdint>

namespace vorla {

// The console's start step: adopts the display as found, tests standard
// output for redirection and switches DOS's Ctrl-Break checking off. Writes
// nothing.
void StartConsole();

// The console's end step: the hardware cursor at the logical cursor, the
// display page and cursor shape found at start-up, and Ctrl-Break checking as
// it was.
void RestoreConsole();

// Blanks every cell with attribute 07h; the logical cursor goes to (1, 1).
void ClearScreen();

// Moves the logical and the hardware cursor to (row, column), 1-based.
// Raises 5 for a position outside the screen; a refused call changes
// nothing.
void SetCursor(int16_t row, int16_t column);

// Writes the bytes at the logical cursor, or to standard output when that is
// redirected.
void PrintText(const uint8_t* bytes, uint16_t length);

// PrintText of bytes that the caller knows to lie from 20h up (a literal of
// letters and punctuation): they are not looked at once more.
void PrintPrintableText(const uint8_t* bytes, uint16_t length);

// Writes the number text of value: a sign position (a blank or "-"), the
// decimal digits and one trailing blank.
void PrintInteger(int16_t value);

// Writes the number text of an unsigned count: a blank, the decimal digits
// and one trailing blank.
void PrintCount(uint32_t value);

// Standard output is not the console: printed text goes there instead.
bool OutputRedirected();

// Whether the handle is redirected: a file, or a device that is neither
// console input nor console output (function 44h, subfunction 00h).
bool HandleRedirected(uint16_t handle);

}  // namespace vorla
