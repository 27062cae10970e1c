// What leaves the display: the terminal view's draws and the screen dump.
#include <chrono>
#include <cstdio>
#include <fstream>

#include "platform/pc/display/display.h"
#include "platform/pc/display/terminal_view.h"
#include "platform/pc/host/host_stdio.h"
#include "platform/tuning.h"

namespace pc {
namespace {

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

ScreenFrame Display::Frame() const {
  ScreenFrame frame;
  frame.rows = rows_;
  frame.columns = columns_;
  frame.text = text_;
  frame.monochrome = mode_ == 0x07;
  frame.memory = videoMemory_->data();
  frame.start = crtcStart_;
  frame.mask = windowMask_;
  frame.cursorShown = CursorVisible();
  frame.cursor = HardwareCursor();
  frame.focus = Cursor(DisplayedPage());
  frame.bells = bells_;
  return frame;
}

void Display::Refresh(bool final) {
  if (view_ == nullptr) return;
  untilClockCheck_ = platform::tuning::kDisplayOperationsPerClockCheck;
  lastDrawMs_ = NowMs();
  if (changed_) {
    changed_ = false;
    if (final) {
      view_->DrawLast(Frame());
    } else {
      view_->Draw(Frame());
    }
  }
  if (final) view_->Finish(Frame());
}

void Display::StartDrawClock() {
  lastDrawMs_ = NowMs();
}

void Display::SuspendView() {
  if (view_ == nullptr) return;
  stdio_->Flush();
  view_->Suspend();
}

void Display::RedrawView() {
  if (view_ == nullptr || !view_->Drawn()) return;
  view_->Invalidate();
  changed_ = true;
  Refresh(false);
}

void Display::PeriodicRefresh() {
  untilClockCheck_ = platform::tuning::kDisplayOperationsPerClockCheck;
  if (view_ != nullptr && NowMs() - lastDrawMs_ >= platform::tuning::kRedrawIntervalMs) {
    Refresh(false);
  }
}

void Display::WriteScreenDump(const std::string& path) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (uint8_t row = 0; row < rows_; ++row) {
    std::string line = text_ ? RowText(DisplayedPage(), row) : std::string(columns_, ' ');
    line += '\n';
    out << line;
  }
  out.flush();
  if (!out) std::fprintf(stderr, "vorla: cannot write the screen dump to %s\n", path.c_str());
}

}  // namespace pc
