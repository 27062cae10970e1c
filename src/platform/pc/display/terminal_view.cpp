#include "platform/pc/display/terminal_view.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/pc/display/cp437.h"
#include "platform/pc/host/host_stdio.h"

namespace pc {
namespace {

// One side of the window: a span of length cells of a screen side of total
// cells, moved from start as little as holds focus.
uint32_t PlaceSpan(uint32_t start, uint32_t length, uint32_t total, uint32_t focus) {
  focus = std::min(focus, total - 1);
  if (focus < start) start = focus;
  if (focus >= start + length) start = focus - length + 1;
  return std::min(start, total - length);
}

uint32_t CellValueAt(const ScreenFrame& frame, uint32_t cell) {
  if (!frame.text) return 0x0720;  // a graphics mode shows as a blank screen
  const uint32_t at = frame.start + 2 * cell;
  return frame.memory[at & frame.mask] | static_cast<uint32_t>(frame.memory[(at + 1) & frame.mask])
                                             << 8;
}

// Whether count cells of the frame from cell on hold the values of shown,
// tested as one block of memory where the cells lie one after another in it
// as the values do. False where they cannot be tested so, and the caller
// looks at each cell.
bool CellsUnchanged(const ScreenFrame& frame, uint32_t cell, const uint16_t* shown,
                    uint32_t count) {
  if (std::endian::native != std::endian::little || !frame.text) return false;
  const uint32_t at = (frame.start + 2 * cell) & frame.mask;
  if (at + 2 * count > frame.mask + 1) return false;
  return std::memcmp(frame.memory + at, shown, size_t{2} * count) == 0;
}

}  // namespace

ViewWindow PlaceWindow(const ViewWindow& previous, uint32_t screenRows, uint32_t screenColumns,
                       const TerminalSize& size, CursorPlace focus) {
  ViewWindow window;
  window.rows = std::min(screenRows, std::max<uint32_t>(size.rows, 2) - 1);
  window.columns = std::min(screenColumns, std::max<uint32_t>(size.columns, 1));
  window.top = PlaceSpan(previous.top, window.rows, screenRows, focus.row);
  window.left = PlaceSpan(previous.left, window.columns, screenColumns, focus.column);
  return window;
}

TerminalView::TerminalView(HostStdio& stdio, int fd) : stdio_(stdio), caps_(fd), modes_(fd) {}

void TerminalView::SetAttribute(uint8_t attribute, bool monochrome) {
  if (attribute_ == attribute && monochrome_ == monochrome) return;
  attribute_ = attribute;
  monochrome_ = monochrome;
  caps_.ResetAttributes(out_);
  if (monochrome) {
    // The monochrome display knows underline (foreground 1), inverse
    // (background 7, foreground 0) and intensity (bit 3); blink is ignored.
    const bool reverse = (attribute & 0x77) == 0x70;
    const bool underline = !reverse && (attribute & 0x07) == 0x01;
    const bool bold = (attribute & 0x08) != 0 && (attribute & 0x77) != 0;
    caps_.SetMonochrome(out_, bold, underline, reverse);
  } else {
    // Bit 7 is blink, ignored.
    caps_.SetColours(out_, attribute & 0x0F, (attribute >> 4) & 0x07);
  }
}

void TerminalView::Draw(const ScreenFrame& frame) {
  if (suspended_) return;
  if (!caps_.Addressable()) {
    drawn_ = true;
    return;
  }
  out_.clear();
  if (!valid_ || !drawn_) {
    modes_.Enter();
    size_ = caps_.Size();
    if (!alternate_ && caps_.AlternateScreen()) {
      caps_.EnterAlternateScreen(out_);
      alternate_ = true;
    }
  }
  const ViewWindow window = PlaceWindow(window_, frame.rows, frame.columns, size_, frame.focus);
  caps_.HideCursor(out_);  // no cursor flicker while cells are drawn
  if (!valid_ || !drawn_ || frame.rows != rows_ || frame.columns != columns_ ||
      frame.text != text_ || window != window_) {
    caps_.ResetAttributes(out_);
    caps_.ClearScreen(out_);
    attribute_ = -1;
    shown_.assign(static_cast<size_t>(frame.rows) * frame.columns, 0);
    rowsShown_.assign(frame.rows, 0);
    rows_ = frame.rows;
    columns_ = frame.columns;
    text_ = frame.text;
    window_ = window;
    drawn_ = true;
    valid_ = true;
  }
  // Auto margins move the cursor on after the terminal's very last cell and
  // scroll the terminal: that cell is never written.
  const bool lastRowIsTerminals = window.rows == size_.rows;
  for (uint32_t row = 0; row < window.rows; ++row) {
    // A row the terminal shows as it is costs one comparison: most draws
    // change a row or two.
    const uint32_t first = (window.top + row) * frame.columns + window.left;
    const bool rowShown = rowsShown_[window.top + row] != 0;
    if (rowShown && CellsUnchanged(frame, first, &shown_[first], window.columns)) continue;
    rowsShown_[window.top + row] = 1;
    bool placed = false;  // the terminal cursor stands on the next cell of this row
    for (uint32_t column = 0; column < window.columns; ++column) {
      if (lastRowIsTerminals && caps_.AutoMargins() && row + 1 == window.rows &&
          column + 1 == size_.columns) {
        break;
      }
      const uint32_t cell = first + column;
      const auto value = static_cast<uint16_t>(CellValueAt(frame, cell));
      if (rowShown && shown_[cell] == value) {
        placed = false;
        continue;
      }
      shown_[cell] = value;
      if (!placed) caps_.MoveTo(out_, row, column);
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
    caps_.Bell(out_);
  }
  const CursorPlace cursor = frame.cursor;
  if (frame.cursorShown && cursor.row >= window.top && cursor.row < window.top + window.rows &&
      cursor.column >= window.left && cursor.column < window.left + window.columns) {
    caps_.MoveTo(out_, cursor.row - window.top, cursor.column - window.left);
    caps_.ShowCursor(out_);
  }
  stdio_.WriteTerminal(out_);
}

void TerminalView::DrawLast(const ScreenFrame& frame) {
  if (!drawn_ && caps_.Addressable()) {
    drawn_ = true;
    linesOnly_ = true;
    return;
  }
  Draw(frame);
}

void TerminalView::GiveBack(uint32_t promptRow) {
  out_.clear();
  caps_.ResetAttributes(out_);
  attribute_ = -1;
  if (alternate_) {
    caps_.ShowCursor(out_);
    caps_.LeaveAlternateScreen(out_);
    alternate_ = false;
  } else {
    caps_.MoveTo(out_, promptRow, 0);
    caps_.ShowCursor(out_);
  }
  stdio_.WriteTerminal(out_);
  modes_.Leave();
}

void TerminalView::WritePlainLines(const ScreenFrame& frame) {
  // The lines stop short of the terminal's width, so that none wraps, and
  // are the columns of the window that holds where the program writes next.
  const TerminalSize size = caps_.Size();
  const uint32_t width = std::max<uint32_t>(
      caps_.WrapsAtOnce() && size.columns > 1 ? size.columns - 1 : size.columns, 1);
  const uint32_t shown = std::min<uint32_t>(frame.columns, width);
  const uint32_t left = PlaceSpan(0, shown, frame.columns, frame.focus.column);
  out_.clear();
  for (uint32_t row = 0; row < frame.rows && frame.text; ++row) {
    uint32_t end = left + shown;
    const uint32_t first = row * frame.columns;
    const auto shows = [&](uint32_t column) {
      const uint32_t value = CellValueAt(frame, first + column);
      const uint8_t character = static_cast<uint8_t>(value);
      if (frame.monochrome && ((value >> 8) & 0x77) == 0) return false;
      return character != ' ' && character != 0x00 && character != 0xFF;
    };
    while (end > left && !shows(end - 1)) --end;
    if (end == left) continue;
    for (uint32_t column = left; column < end; ++column) {
      const uint32_t value = CellValueAt(frame, first + column);
      const bool invisible = frame.monochrome && ((value >> 8) & 0x77) == 0;
      cp437::AppendUtf8(out_, invisible ? ' ' : static_cast<uint8_t>(value));
    }
    out_ += '\n';
  }
  stdio_.WriteTerminal(out_);
}

void TerminalView::Finish(const ScreenFrame& frame) {
  if (!drawn_) return;
  if (!caps_.Addressable() || linesOnly_) {
    WritePlainLines(frame);
    return;
  }
  if (!suspended_) {
    const bool fromAlternate = alternate_;
    GiveBack(window_.rows);
    if (!fromAlternate) return;
  } else if (!caps_.AlternateScreen()) {
    return;
  }
  WritePlainLines(frame);
}

void TerminalView::Suspend() {
  if (!drawn_ || !caps_.Addressable() || linesOnly_ || suspended_) return;
  GiveBack(window_.rows);
  suspended_ = true;
}

void TerminalView::Invalidate() {
  suspended_ = false;
  valid_ = false;
}

}  // namespace pc
