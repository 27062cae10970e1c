// The screen: clearing, cursor placement, new lines and the cell stores of
// written text.
#include "console/console.h"
#include "console/console_state.h"
#include "platform/bios_video.h"
#include "runtime/byte_scan.h"
#include "runtime/error_trap.h"

namespace vorla {
namespace console {
namespace {

constexpr uint16_t kCgaStatusPort = 0x3DA;
constexpr uint8_t kHorizontalRetrace = 0x01;
constexpr uint8_t kVerticalRetrace = 0x08;

// A CGA shows snow when its memory is written while the picture is drawn.
// Waiting for the start of a horizontal retrace leaves time for one store;
// during vertical retrace any store is safe.
void WaitForRetrace() {
  uint8_t status = 0;
  do {
    status = platform::bios::ReadPort(kCgaStatusPort);
    if ((status & kVerticalRetrace) != 0) return;
  } while ((status & kHorizontalRetrace) != 0);
  do {
    status = platform::bios::ReadPort(kCgaStatusPort);
  } while ((status & (kHorizontalRetrace | kVerticalRetrace)) == 0);
}

void StoreCell(const ConsoleState& s, uint16_t offset, uint8_t character) {
  if (s.waitForRetrace) WaitForRetrace();
  platform::bios::StoreWord(s.videoSegment, offset,
                            static_cast<uint16_t>(character | (s.textAttribute << 8)));
}

// One byte of an item, as a text console shows it: NUL shows nothing, CR
// and LF start a new line, every other byte its glyph.
void WriteChar(ConsoleState& s, uint8_t byte) {
  if (byte == 0x00) return;
  if (byte == '\r' || byte == '\n') {
    NextLine();
    return;
  }
  if (s.column > s.columns) NextLine();
  StoreCell(s, CellOffset(s), byte);
  ++s.column;
}

// Text that ends at or before the last column goes into video memory in one
// pass; on a CGA each cell still waits for its retrace.
void WriteBlock(ConsoleState& s, const uint8_t* bytes, uint16_t length) {
  uint16_t offset = CellOffset(s);
  if (s.waitForRetrace) {
    for (uint16_t i = 0; i < length; ++i, offset = static_cast<uint16_t>(offset + 2)) {
      StoreCell(s, offset, bytes[i]);
    }
  } else {
    platform::bios::StoreCells(s.videoSegment, offset, bytes, length, s.textAttribute);
  }
  s.column = static_cast<uint8_t>(s.column + length);
}

void StoreCursorWord(const ConsoleState& s) {
  platform::bios::StoreWord(kBiosDataSegment, CursorWordOffset(s), CursorWord(s));
}

}  // namespace

bool AllPrintable(const uint8_t* bytes, uint16_t length) {
  if (length < 4) {
    for (uint16_t i = 0; i < length; ++i) {
      if (bytes[i] < 0x20) return false;
    }
    return true;
  }
  // Four bytes at a time, the last four read even where they overlap the
  // four before them: the short items the pass prints take two reads.
  uint32_t below = 0;
  const uint8_t* const last = bytes + length - 4;
  for (const uint8_t* at = bytes; at < last; at += 4) {
    uint32_t w = 0;
    __builtin_memcpy(&w, at, sizeof w);
    below |= BelowBlankMask(w);
  }
  uint32_t w = 0;
  __builtin_memcpy(&w, last, sizeof w);
  return (below | BelowBlankMask(w)) == 0;
}

void ScrollWindow() {
  ConsoleState& s = State();
  const bool oneRow = s.windowTop == s.windowBottom;
  platform::bios::ScrollUp(oneRow ? 0 : 1, s.fillAttribute, static_cast<uint8_t>(s.windowTop - 1),
                           0, static_cast<uint8_t>(s.windowBottom - 1),
                           static_cast<uint8_t>(s.columns - 1));
  // After a blanking the next placement sets the shape again.
  if (oneRow) {
    s.cursorShape = kUnknownShape;
    s.acceptedPlace = 0;
  }
}

void NextLine() {
  ConsoleState& s = State();
  s.column = 1;
  if (s.row == s.rows) s.row = s.windowBottom;
  if (s.row == s.windowBottom) {
    ScrollWindow();
  } else {
    ++s.row;
  }
}

void WriteItem(const uint8_t* bytes, uint16_t length, bool printable) {
  ConsoleState& s = State();
  if (s.column - 1 + length <= s.columns && (printable || AllPrintable(bytes, length))) {
    WriteBlock(s, bytes, length);
  } else {
    for (uint16_t i = 0; i < length; ++i) WriteChar(s, bytes[i]);
  }
  StoreCursorWord(s);
}

}  // namespace console

void ClearScreen() {
  using namespace console;
  ConsoleState& s = State();
  if (!s.started) FirstUse();
  platform::bios::ScrollUp(0, s.fillAttribute, static_cast<uint8_t>(s.windowTop - 1), 0,
                           static_cast<uint8_t>(s.windowBottom - 1),
                           static_cast<uint8_t>(s.columns - 1));
  s.cursorShape = kUnknownShape;  // the placement below sets the shape again
  // The last row lies outside the text window: it is blanked on its own.
  platform::bios::SetCursorPosition(s.page, static_cast<uint8_t>(s.rows - 1), 0);
  platform::bios::WriteCharacters(' ', s.page, s.fillAttribute, s.columns);
  s.row = s.windowTop;
  s.column = 1;
  PlaceHardwareCursor();
}

void SetCursor(int16_t row, int16_t column) {
  using namespace console;
  ConsoleState& s = State();
  // Both from 0 to 255 at once: a negative one has its high bits set.
  if (static_cast<uint16_t>(row | column) > 255) RaiseError(ErrorNumber::kIllegalFunctionCall);
  const auto place = static_cast<uint16_t>(row << 8 | column);
  if (place == s.acceptedPlace) {
    s.row = static_cast<uint8_t>(row);
    s.column = static_cast<uint8_t>(column);
    platform::bios::SetCursorPosition(s.page, static_cast<uint8_t>(row - 1),
                                      static_cast<uint8_t>(column - 1));
    return;
  }
  const bool inWindow = row >= s.windowTop && row <= s.windowBottom;
  if (!inWindow && row != s.rows) RaiseError(ErrorNumber::kIllegalFunctionCall);
  if (column < 1 || column > s.columns) RaiseError(ErrorNumber::kIllegalFunctionCall);
  if (!s.started) FirstUse();
  s.row = static_cast<uint8_t>(row);
  s.column = static_cast<uint8_t>(column);
  PlaceHardwareCursor();
  s.acceptedPlace = place;
}

}  // namespace vorla
