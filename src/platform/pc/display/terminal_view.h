// The terminal view: draws the emulated screen on the terminal behind
// standard output with the sequences of the terminal's terminfo entry. It
// keeps the cells it last drew and sends only those that differ, so a screen
// that changes little costs little; the display decides when to draw.
//
// A terminal with an alternate screen is drawn on as a full-screen program
// draws: on the alternate screen, and at the end the terminal's own screen
// comes back as it was and the final screen's rows that hold text are
// written on it once, as plain lines, so the count stays in view below what
// the user had. A terminal without an alternate screen is cleared and drawn
// on, and the shell's prompt comes below the drawing. A run that ends before
// its first draw goes straight to the plain lines on either, so that a short
// run, or one that fails at once, leaves the user's screen as it was. A terminal without cursor
// addressing gets no sequence at all: only the plain lines, at the end.
//
// A terminal smaller than the screen shows a window of it that holds the
// cursor, and the view never writes where the terminal would wrap or scroll:
// the window leaves the terminal's last row free for the shell's prompt. The
// plain lines are the columns of the window that holds the cursor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc/display/display.h"
#include "platform/pc/display/terminal_caps.h"
#include "platform/pc/display/terminal_modes.h"

namespace pc {

class HostStdio;

// What the view draws: the displayed page's cells and the hardware cursor.
struct ScreenFrame {
  uint8_t rows = 25;
  uint8_t columns = 80;
  bool text = true;
  bool monochrome = false;  // attributes as intensity, underline and inverse
  // Cell i is memory[(start + 2i) & mask] (character) and the byte after it
  // (attribute).
  const uint8_t* memory = nullptr;
  uint32_t start = 0;
  uint32_t mask = 0;
  bool cursorShown = false;
  CursorPlace cursor;
  // Where the program writes next: the BIOS cursor word of the displayed
  // page, which moves while the hardware cursor is hidden. The window of a
  // small terminal holds it.
  CursorPlace focus;
  uint32_t bells = 0;  // BEL count so far; each new one rings the terminal
};

// The part of the screen a terminal shows: rows [top, top + rows) and
// columns [left, left + columns).
struct ViewWindow {
  uint32_t top = 0;
  uint32_t left = 0;
  uint32_t rows = 0;
  uint32_t columns = 0;
  bool operator==(const ViewWindow&) const = default;
};

// The window of a screen of screenRows by screenColumns on a terminal of
// size, moved from previous as little as holds focus: as many rows as the
// terminal has less the one kept for the prompt (at least one), as many
// columns as it has.
ViewWindow PlaceWindow(const ViewWindow& previous, uint32_t screenRows, uint32_t screenColumns,
                       const TerminalSize& size, CursorPlace focus);

class TerminalView {
 public:
  // fd is the terminal behind stdio's standard output.
  TerminalView(HostStdio& stdio, int fd);
  TerminalView(const TerminalView&) = delete;
  TerminalView& operator=(const TerminalView&) = delete;

  // Draws the cells that differ from what is shown; the first draw switches
  // to the alternate screen where there is one, clears it and switches the
  // echo of typed keys off. The terminal cursor ends where the frame's
  // cursor is, or hidden. Without cursor addressing it only notes that
  // there is something to show.
  void Draw(const ScreenFrame& frame);
  // The draw of a screen that changed just before the end: on a terminal
  // never drawn on, only noted, so that Finish writes the plain lines
  // without clearing or switching screens at all.
  void DrawLast(const ScreenFrame& frame);

  // After the last draw, the terminal given back: default colours, the
  // cursor visible and the terminal's settings; then, from the alternate
  // screen, the terminal's own screen with the frame's rows that hold text
  // as plain lines, or, drawn on the terminal's screen itself, the cursor at
  // the start of the row below the window. Without cursor addressing, the
  // plain lines. Does nothing when nothing was ever drawn, so that a run
  // that never touched the display leaves the terminal as it was.
  void Finish(const ScreenFrame& frame);

  // Before the process stops (Ctrl-Z): the terminal as Finish leaves it.
  void Suspend();
  // After it goes on: the settings of a draw again, and the next draw
  // draws everything anew. Also after a resize.
  void Invalidate();
  bool Drawn() const { return drawn_; }

 private:
  void SetAttribute(uint8_t attribute, bool monochrome);
  // Default colours, the cursor visible and, from the alternate screen, the
  // terminal's own screen, or the cursor on promptRow; the settings last.
  void GiveBack(uint32_t promptRow);
  void WritePlainLines(const ScreenFrame& frame);

  HostStdio& stdio_;
  TerminalCapabilities caps_;
  TerminalModes modes_;
  bool drawn_ = false;
  bool linesOnly_ = false;  // the final screen is shown as plain lines only
  bool alternate_ = false;  // the terminal shows its alternate screen
  bool valid_ = false;      // shown_ is what the terminal shows
  bool suspended_ = false;
  TerminalSize size_;
  ViewWindow window_;
  uint8_t rows_ = 0;
  uint8_t columns_ = 0;
  bool text_ = true;
  // What the terminal shows, per screen cell: character | attribute << 8,
  // the two bytes of the cell as video memory holds them on a little-endian
  // host. Only the rows marked in rowsShown_ hold it.
  std::vector<uint16_t> shown_;
  std::vector<uint8_t> rowsShown_;
  int32_t attribute_ = -1;  // attribute the terminal is set to, -1 unknown
  bool monochrome_ = false;
  uint32_t bells_ = 0;
  std::string out_;
};

}  // namespace pc
