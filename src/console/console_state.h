// The console's one record and the steps its operations share.
#pragma once

#include <cstdint>

#include "platform/bios_video.h"

namespace vorla::console {

// The display adapter as the console tells it apart: whether cell stores
// wait for retrace, which palettes and row counts exist. MDA stands for
// every monochrome-only adapter, Hercules included.
enum class Adapter : uint8_t { kMda, kCga, kEga, kVga, kMcga };

// What StartConsole takes over and RestoreConsole gives back.
struct StartupRecord {
  uint8_t page = 0;
  uint16_t cursorShape = 0x0707;
  uint8_t breakChecking = 0;
};

// No shape function 01h is known to hold. The console sets only the hidden
// shape and a visible one, and a shape with bit 5 of its start line set is
// never visible.
inline constexpr uint16_t kUnknownShape = 0xFFFF;

struct ConsoleState {
  uint8_t row = 1;     // logical cursor, 1-based
  uint8_t column = 1;  // columns + 1 while a wrap is pending
  uint8_t columns = 80;
  uint8_t rows = 25;
  uint8_t windowTop = 1;
  uint8_t windowBottom = 24;
  uint8_t textAttribute = 0x07;
  uint8_t fillAttribute = 0x07;
  uint8_t page = 0;
  // Until StartConsole has asked DOS, printed text goes to standard output
  // and no prompt waits for a key.
  bool outputRedirected = true;
  uint8_t outputColumn = 1;  // 1-based column of redirected output
  // The shape last set through function 01h, or kUnknownShape after every
  // blanking of the text window, every mode set and every cursor read, so
  // that the next placement sets it anew.
  uint16_t cursorShape = kUnknownShape;
  bool started = false;  // FirstUse has run
  // Set by FirstUse to columns + 1 where standard output is the console and
  // no cell store waits for retrace, 0 otherwise: an item that ends before
  // it goes into video memory at once.
  uint8_t blockEnd = 0;
  // A place SetCursor has accepted once the screen was in use (row in the
  // high byte, column in the low one), 0 for none: the window, the rows and
  // the columns stay as StartConsole set them, so it is accepted again
  // without its tests. Set only with the hidden shape known to be set, and
  // back to 0 wherever the shape becomes another one or unknown, so that a
  // placement there needs no test of the shape either.
  uint16_t acceptedPlace = 0;
  StartupRecord startup;

  // How the console reaches the display, fixed by StartConsole.
  Adapter adapter = Adapter::kCga;
  bool monochrome = false;        // a monochrome display: mode 7 at B000h
  uint8_t mode = 3;               // the console's text mode
  bool setMode = false;           // FirstUse sets mode: the display was in another one
  bool scrollAtFirstUse = false;  // the cursor stood on the last row
  bool waitForRetrace = false;    // CGA: cell stores wait for retrace
  uint16_t videoSegment = 0xB800;
  uint16_t pageStart = 0;  // offset of page's first cell in videoSegment

  // The row the last block write went to (0 for none), and what that row
  // adds to a column there: its cells' offset in videoSegment less two, and
  // its BIOS cursor word (row - 1 in the high byte) less one. Valid while
  // blockRow equals row, as page and columns stay as StartConsole set them.
  uint8_t blockRow = 0;
  uint16_t blockRowOffset = 0;
  uint16_t blockRowWord = 0;
};

// The console's record, filled by StartConsole.
ConsoleState& State();

// The offset in videoSegment of the cell at the logical cursor.
[[gnu::always_inline]] inline uint16_t CellOffset(const ConsoleState& s) {
  return static_cast<uint16_t>(s.pageStart + ((s.row - 1) * s.columns + (s.column - 1)) * 2);
}

// The BIOS keeps each page's cursor position in a word of its data area at
// 0040h:0050h + 2 x page, the row (0-based) in the high byte and the column
// in the low one; DOS output after the program's own continues from there.
inline constexpr uint16_t kBiosDataSegment = 0x0040;
[[gnu::always_inline]] inline uint16_t CursorWordOffset(const ConsoleState& s) {
  return static_cast<uint16_t>(0x0050 + 2 * s.page);
}
[[gnu::always_inline]] inline uint16_t CursorWord(const ConsoleState& s) {
  return static_cast<uint16_t>(((s.row - 1) << 8) | (s.column - 1));
}

// The shape that switches the hardware cursor off.
inline constexpr uint16_t kHiddenCursor = 0x2707;

// Adopts the display for output the first time the screen is used: the mode
// set where needed, the scroll StartConsole asked for, the palette, the
// cursor hidden. Sets started first.
void FirstUse();

// Function 01h with 2707h unless that shape is known to be set.
[[gnu::always_inline]] inline void HideCursor() {
  ConsoleState& s = State();
  if (s.cursorShape == kHiddenCursor) return;
  platform::bios::SetCursorShape(kHiddenCursor);
  s.cursorShape = kHiddenCursor;
}

// Moves the hardware cursor to the logical cursor (function 02h) and keeps it
// hidden (function 01h with 2707h unless that shape is known to be set).
[[gnu::always_inline]] inline void PlaceHardwareCursor() {
  const ConsoleState& s = State();
  platform::bios::SetCursorPosition(s.page, static_cast<uint8_t>(s.row - 1),
                                    static_cast<uint8_t>(s.column - 1));
  HideCursor();
}

// Scrolls the text window up one line (function 06h), a blank row coming in
// at windowBottom; a window of one row is blanked.
void ScrollWindow();

// Starts a new line on the screen, scrolling the text window when the cursor
// is on its bottom row or on the last row.
void NextLine();

// True when no byte is below 20h.
bool AllPrintable(const uint8_t* bytes, uint16_t length);

// Writes length bytes at the logical cursor as the screen shows them, then
// records the position after them in the BIOS data area. The caller has
// already decided by FitItem where the item starts.
// printable tells that no byte is below 20h.
void WriteItem(const uint8_t* bytes, uint16_t length, bool printable);

}  // namespace vorla::console
