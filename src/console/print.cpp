// Printing items at the logical cursor, or to standard output while that is
// redirected.
#include "console/console.h"
#include "console/console_state.h"
#include "console/number_text.h"
#include "platform/bios_video.h"
#include "platform/dos_file.h"

namespace vorla {
namespace console {
namespace {

constexpr uint16_t kStandardOutput = 1;

// Function 40h, one byte at a time. A failed or short write is not
// reported: those bytes are lost and printing goes on.
void WriteOutputByte(uint8_t byte) {
  platform::dos::Write(kStandardOutput, &byte, 1);
}

// CR and LF, each its own call as every byte.
void WriteOutputNewLine(ConsoleState& s) {
  static constexpr uint8_t kNewLine[] = {'\r', '\n'};
  platform::dos::WriteEachByte(kStandardOutput, kNewLine, sizeof kNewLine);
  s.outputColumn = 1;
}

// The column stops at 255, where every further item takes a new line.
void AdvanceOutputColumn(ConsoleState& s, uint16_t printed) {
  const uint32_t column = uint32_t{s.outputColumn} + printed;
  s.outputColumn = static_cast<uint8_t>(column < 0xFF ? column : 0xFF);
}

// Each byte is its own call, straight from the item: a run of printable
// bytes, which go unchanged, is handed over at once. The column is brought
// up to date once per run, as nothing reads it between.
void WriteRedirected(ConsoleState& s, const uint8_t* bytes, uint16_t length, bool printable) {
  if (printable) {
    platform::dos::WriteEachByte(kStandardOutput, bytes, length);
    AdvanceOutputColumn(s, length);
    return;
  }
  uint16_t i = 0;
  while (i < length) {
    uint16_t run = i;
    while (run < length && bytes[run] >= 0x20) ++run;
    if (run > i) {
      platform::dos::WriteEachByte(kStandardOutput, bytes + i, static_cast<uint16_t>(run - i));
      AdvanceOutputColumn(s, static_cast<uint16_t>(run - i));
      i = run;
      continue;
    }
    const uint8_t byte = bytes[i++];
    if (byte == 0x00) continue;
    if (byte == '\r' || byte == '\n') {
      WriteOutputNewLine(s);
      continue;
    }
    WriteOutputByte(byte);
  }
}

// Starts a new line before an item that would pass the last column, unless
// the line is still empty: an item longer than a line is written from the
// line's start and wraps where it must. Redirected output counts its own
// column against the screen's width.
void FitItem(ConsoleState& s, uint16_t length) {
  const int used = (s.outputRedirected ? s.outputColumn : s.column) - 1;
  if (length < 256 && s.columns - used >= length) return;
  if (used == 0) return;
  if (s.outputRedirected) {
    WriteOutputNewLine(s);
  } else {
    NextLine();
  }
}

// Everything but a screen item that fits on its line: the first use of the
// screen, the new line before an item that does not fit, a CGA's waits,
// redirected output and the bytes the screen handles one at a time.
[[gnu::noinline]] void PrintItemSlowly(ConsoleState& s, const uint8_t* bytes, uint16_t length,
                                       bool printable) {
  if (!s.outputRedirected && !s.started) FirstUse();
  FitItem(s, length);
  if (s.outputRedirected) {
    WriteRedirected(s, bytes, length, printable || AllPrintable(bytes, length));
  } else {
    WriteItem(bytes, length, printable);
  }
}

// An item of one byte or more. printable tells that no byte of the item is
// below 20h, which holds for a number's text (digits, blank and sign); such
// an item is not tested. An item of such bytes no wider than the line goes
// to a redirected standard output at once, as FitItem and WriteRedirected
// would send it: after a new line where it would pass the width (the line
// is then not empty). On the screen, such an item that fits on the line
// from the cursor on needs no new line before it (FitItem would start
// none): it is copied into video memory in one pass, as WriteItem copies
// it. This is the pass's every item.
[[gnu::always_inline]] inline void PrintItem(const uint8_t* bytes, uint16_t length,
                                             bool printable) {
  ConsoleState& s = State();
  if (s.outputRedirected) {
    // Such an item ends at most one past the last column, so the column
    // needs no stop at 255; a wider one takes the slow way. That it fits
    // from the column on is the common case and tells it is no wider.
    if (printable || AllPrintable(bytes, length)) {
      const bool fits = int{s.outputColumn} + (length - 1) <= s.columns;
      if (fits || length <= s.columns) {
        if (!fits) WriteOutputNewLine(s);
        platform::dos::WriteEachByte(kStandardOutput, bytes, length);
        s.outputColumn = static_cast<uint8_t>(s.outputColumn + length);
        return;
      }
    }
  } else if (int{s.column} + length <= s.blockEnd && (printable || AllPrintable(bytes, length))) {
    // The pass prints on one row: that row's share of the cell offset and of
    // the cursor word is worked out once.
    if (s.blockRow != s.row) {
      s.blockRow = s.row;
      s.blockRowOffset = static_cast<uint16_t>(CellOffset(s) - 2 * s.column);
      s.blockRowWord = static_cast<uint16_t>(CursorWord(s) - s.column);
    }
    platform::bios::StoreCells(s.videoSegment,
                               static_cast<uint16_t>(s.blockRowOffset + 2 * s.column), bytes,
                               length, s.textAttribute);
    s.column = static_cast<uint8_t>(s.column + length);
    platform::bios::StoreWord(kBiosDataSegment, CursorWordOffset(s),
                              static_cast<uint16_t>(s.blockRowWord + s.column));
    return;
  }
  PrintItemSlowly(s, bytes, length, printable);
}

}  // namespace
}  // namespace console

// An empty text prints nothing, not even a new line; a number's text is
// never empty.
void PrintText(const uint8_t* bytes, uint16_t length) {
  if (length != 0) console::PrintItem(bytes, length, false);
}

void PrintPrintableText(const uint8_t* bytes, uint16_t length) {
  if (length != 0) console::PrintItem(bytes, length, true);
}

void PrintInteger(int16_t value) {
  const console::NumberText text = console::SignedNumberText(value);
  console::PrintItem(text.bytes, text.length, true);
}

void PrintCount(uint32_t value) {
  const console::NumberText& text = console::CountText(value);
  console::PrintItem(text.bytes, text.length, true);
}

}  // namespace vorla
