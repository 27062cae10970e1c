#include "platform/pc/display/terminal_view.h"

#include "platform/pc/display/cp437.h"
#include "platform/pc/host/host_stdio.h"

namespace pc {
namespace {

// The CGA colour numbers (blue 1, green 2, red 4) as ANSI colour numbers
// (red 1, green 2, blue 4).
constexpr uint8_t kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void AppendNumber(std::string& out, uint32_t value) {
  char digits[10];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) out += digits[--count];
}

}  // namespace

TerminalView::TerminalView(HostStdio& stdio) : stdio_(stdio) {}

void TerminalView::MoveTo(uint32_t row, uint32_t column) {
  out_ += "\x1b[";
  AppendNumber(out_, row + 1);
  out_ += ';';
  AppendNumber(out_, column + 1);
  out_ += 'H';
}

void TerminalView::SetAttribute(uint8_t attribute, bool monochrome) {
  if (attribute_ == attribute && monochrome_ == monochrome) return;
  attribute_ = attribute;
  monochrome_ = monochrome;
  out_ += "\x1b[0";
  if (monochrome) {
    // The monochrome display knows underline (foreground 1), inverse
    // (background 7, foreground 0) and intensity (bit 3); blink is ignored.
    if ((attribute & 0x77) == 0x70) {
      out_ += ";7";
    } else if ((attribute & 0x07) == 0x01) {
      out_ += ";4";
    }
    if ((attribute & 0x08) != 0 && (attribute & 0x77) != 0) out_ += ";1";
  } else {
    const uint8_t foreground = attribute & 0x0F;
    const uint8_t background = (attribute >> 4) & 0x07;  // bit 7 is blink, ignored
    out_ += ';';
    AppendNumber(out_, (foreground < 8 ? 30u : 90u) + kAnsiColour[foreground & 7]);
    out_ += ';';
    AppendNumber(out_, 40u + kAnsiColour[background]);
  }
  out_ += 'm';
}

void TerminalView::Draw(const ScreenFrame& frame) {
  out_.clear();
  out_ += "\x1b[?25l";  // no cursor flicker while cells are drawn
  const size_t cells = static_cast<size_t>(frame.rows) * frame.columns;
  if (!drawn_ || frame.rows != rows_ || frame.columns != columns_ || frame.text != text_) {
    out_ += "\x1b[0m\x1b[H\x1b[2J";
    attribute_ = -1;
    shown_.assign(cells, kUnknown);
    rows_ = frame.rows;
    columns_ = frame.columns;
    text_ = frame.text;
    drawn_ = true;
  }
  for (uint32_t row = 0; row < frame.rows; ++row) {
    bool placed = false;  // the terminal cursor stands on the next cell of this row
    for (uint32_t column = 0; column < frame.columns; ++column) {
      const uint32_t cell = row * frame.columns + column;
      uint32_t value = 0x0720;  // a graphics mode shows as a blank screen
      if (frame.text) {
        const uint32_t at = frame.start + 2 * cell;
        value = frame.memory[at & frame.mask] |
                static_cast<uint32_t>(frame.memory[(at + 1) & frame.mask]) << 8;
      }
      if (shown_[cell] == value) {
        placed = false;
        continue;
      }
      shown_[cell] = value;
      if (!placed) MoveTo(row, column);
      placed = true;
      const uint8_t character = static_cast<uint8_t>(value);
      const uint8_t attribute = static_cast<uint8_t>(value >> 8);
      if (frame.monochrome && (attribute & 0x77) == 0) {
        SetAttribute(0x07, true);  // an invisible cell shows as a blank
        out_ += ' ';
      } else {
        SetAttribute(attribute, frame.monochrome);
        cp437::AppendUtf8(out_, character);
      }
    }
  }
  if (frame.bells != bells_) {
    bells_ = frame.bells;
    out_ += '\a';
  }
  if (frame.cursorShown) {
    MoveTo(frame.cursor.row, frame.cursor.column);
    out_ += "\x1b[?25h";
  }
  stdio_.WriteTerminal(out_);
}

void TerminalView::Finish(const ScreenFrame& frame) {
  if (!drawn_) return;
  out_.clear();
  out_ += "\x1b[0m";
  MoveTo(frame.rows - 1u, 0);
  out_ += "\r\n\x1b[?25h";
  attribute_ = -1;
  stdio_.WriteTerminal(out_);
}

}  // namespace pc
