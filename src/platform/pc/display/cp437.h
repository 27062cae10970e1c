// Code page 437, the PC's character set, as Unicode: the glyph every code
// shows on the screen, the control range 01h-1Fh and 7Fh included.
#pragma once

#include <cstdint>
#include <string>

namespace pc::cp437 {

// The Unicode code point of the glyph of code. NUL shows as a blank (U+0020)
// and FFh as a no-break space (U+00A0).
char32_t ToUnicode(uint8_t code);

// Appends the glyph of code to out as UTF-8.
void AppendUtf8(std::string& out, uint8_t code);

}  // namespace pc::cp437
