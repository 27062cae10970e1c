// PC BIOS video services (INT 10h), text video memory, the BIOS data area
// and the CGA status port.
#pragma once

#include <cstdint>

namespace platform::bios {

// INT 10h function 00h, set video mode AL. A text mode set clears the screen,
// puts the cursor of every page at (0, 0) and selects page 0.
void SetVideoMode(uint8_t mode);

// INT 10h function 01h, set cursor shape: CH start line, CL end line. A start
// line with bit 5 set (2707h) switches the cursor off.
void SetCursorShape(uint16_t shape);

// INT 10h function 02h, set cursor position of page BH to row DH, column DL
// (0-based).
void SetCursorPosition(uint8_t page, uint8_t row, uint8_t column);

// INT 10h function 03h, read cursor position (DH, DL, 0-based) and shape
// (CX) of page BH.
struct CursorAnswer {
  uint8_t row = 0;
  uint8_t column = 0;
  uint16_t shape = 0;
};
CursorAnswer GetCursor(uint8_t page);

// INT 10h function 05h, select display page AL.
void SelectDisplayPage(uint8_t page);

// INT 10h function 06h, scroll up the rectangle from (top, left) to
// (bottom, right), 0-based, by AL lines; blank lines with attribute BH come
// in at the bottom. AL = 0 blanks the whole rectangle.
void ScrollUp(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
              uint8_t right);

// INT 10h function 09h, write character AL with attribute BL CX times on page
// BH from the cursor on, without moving the cursor.
void WriteCharacters(uint8_t character, uint8_t page, uint8_t attribute, uint16_t count);

// INT 10h function 0Fh, get video mode: AL mode, AH columns, BH active page.
struct VideoModeAnswer {
  uint8_t mode = 0;
  uint8_t columns = 0;
  uint8_t page = 0;
};
VideoModeAnswer GetVideoMode();

// INT 10h function 10h, subfunction 02h, set all palette registers from the
// 17 bytes at ES:DX (16 palette values, then the border colour). EGA and VGA
// only; other adapters ignore it.
void SetPaletteRegisters(const uint8_t* registers);

// INT 10h function 11h, subfunction 30h, get font information with BH = 0.
// DL is the number of text rows minus one where the adapter has the
// subfunction (EGA, VGA, MCGA); elsewhere DL keeps the preset value given.
uint8_t GetFontRows(uint8_t presetDl);

// INT 10h function 1Ah, subfunction 00h, read display combination code (VGA
// and MCGA). AL is 1Ah where the adapter has the function, and BL the active
// display: 01h MDA, 02h CGA, 04h EGA colour, 05h EGA monochrome, 07h VGA
// monochrome, 08h VGA colour, 0Bh MCGA monochrome, 0Ch MCGA colour.
struct DisplayCombination {
  uint8_t al = 0;
  uint8_t activeDisplay = 0;
  uint8_t alternateDisplay = 0;
};
DisplayCombination ReadDisplayCombination();

// INT 10h function 12h with BL = 10h, get EGA information. On an EGA or
// later BH is 0 for colour or 1 for monochrome and BL the memory size code;
// elsewhere BL keeps 10h.
struct EgaInformation {
  uint8_t bh = 0;
  uint8_t bl = 0x10;
};
EgaInformation GetEgaInformation();

// Stores a 16-bit word at segment:offset (low byte first), as a program does
// through a segment register: text video memory at B800h or B000h, or the
// BIOS data area at 0040h.
void StoreWord(uint16_t segment, uint16_t offset, uint16_t value);

// Stores count cells from segment:offset on: each the next byte of
// characters, then attribute.
void StoreCells(uint16_t segment, uint16_t offset, const uint8_t* characters, uint16_t count,
                uint8_t attribute);

// Reads the I/O port (IN AL, DX). Port 3DAh is the CGA status register: bit
// 0 set during horizontal retrace (or display disabled), bit 3 during
// vertical retrace.
uint8_t ReadPort(uint16_t port);

}  // namespace platform::bios
