#include "platform/pc/display/terminal_modes.h"

#include <unistd.h>

#include <cerrno>

namespace pc {
namespace {

void Apply(int fd, int when, const termios& settings) {
  while (::tcsetattr(fd, when, &settings) != 0 && errno == EINTR) {
  }
}

}  // namespace

void TerminalModes::Enter() {
  if (!kept_) {
    if (fd_ < 0 || !::isatty(fd_) || ::tcgetattr(fd_, &found_) != 0) return;
    kept_ = true;
  }
  termios quiet = found_;
  // Canonical input and the signal keys stay as they are: only the echo of
  // typed keys would write over the screen.
  quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL));
  Apply(fd_, TCSADRAIN, quiet);
  entered_ = true;
}

void TerminalModes::Leave() {
  if (!entered_) return;
  entered_ = false;
  Apply(fd_, TCSADRAIN, found_);
}

}  // namespace pc
