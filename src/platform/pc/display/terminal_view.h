// The terminal view: draws the emulated screen on the terminal behind
// standard output with ANSI sequences. It keeps the cells it last drew and
// sends only those that differ, so a screen that changes little costs
// little; the display decides when to draw.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc/display/display.h"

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
  uint32_t bells = 0;  // BEL count so far; each new one rings the terminal
};

class TerminalView {
 public:
  explicit TerminalView(HostStdio& stdio);
  TerminalView(const TerminalView&) = delete;
  TerminalView& operator=(const TerminalView&) = delete;

  // Draws the cells that differ from what is shown; the first draw clears
  // the terminal. The terminal cursor ends where the frame's cursor is, or
  // hidden.
  void Draw(const ScreenFrame& frame);

  // After the last draw: default colours, the cursor visible on a new line
  // below the screen. Does nothing when nothing was ever drawn, so that a
  // run that never touched the display leaves the terminal as it was.
  void Finish(const ScreenFrame& frame);

 private:
  void MoveTo(uint32_t row, uint32_t column);
  void SetAttribute(uint8_t attribute, bool monochrome);

  static constexpr uint32_t kUnknown = 0xFFFFFFFF;

  HostStdio& stdio_;
  bool drawn_ = false;
  uint8_t rows_ = 0;
  uint8_t columns_ = 0;
  bool text_ = true;
  std::vector<uint32_t> shown_;  // character | attribute << 8, per cell
  int32_t attribute_ = -1;       // attribute the terminal is set to, -1 unknown
  bool monochrome_ = false;
  uint32_t bells_ = 0;
  std::string out_;
};

}  // namespace pc
