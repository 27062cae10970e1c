#include "platform/pc/display/terminal_caps.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

// ncurses' low-level terminfo interface. It defines a macro for every
// capability's long name, so it comes last; the two that are also names of
// this file's fields go.
#include <term.h>
#undef columns
#undef lines

namespace pc {
namespace {

// The CGA colour numbers (blue 1, green 2, red 4) as ANSI colour numbers
// (red 1, green 2, blue 4).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A capability as sent: terminfo's padding marks ("$<5>", "$<2*/>") are
// delays for terminals that need them, not bytes to send; the view sends
// little at a time and relies on the terminal keeping up.
std::string WithoutPadding(const char* text) {
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = p + 2;
      while (*end != '\0' && *end != '>') ++end;
      if (*end == '>') {
        p = end;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

TERMINAL* Entry(void* terminal) {
  return static_cast<TERMINAL*>(terminal);
}

}  // namespace

TerminalCapabilities::TerminalCapabilities(int fd) : fd_(fd) {
  const char* name = std::getenv("TERM");
  if (name == nullptr || *name == '\0') return;
  TERMINAL* previous = cur_term;
  int status = 0;
  // With a status to fill, a failure returns instead of ending the process.
  if (setupterm(name, fd, &status) != 0) {
    set_curterm(previous);
    return;
  }
  terminal_ = cur_term;  // setupterm made the new entry current
  autoMargins_ = tigetflag("am") > 0;
  newlineGlitch_ = tigetflag("xenl") > 0;
  const bool hardCopy = tigetflag("hc") > 0;
  const bool generic = tigetflag("gn") > 0;
  colours_ = tigetnum("colors");
  entryRows_ = tigetnum("lines");
  entryColumns_ = tigetnum("cols");
  cursorAddress_ = Fixed("cup");
  foreground_ = Fixed("setaf");
  background_ = Fixed("setab");
  if (foreground_.empty() || background_.empty()) {
    foreground_ = Fixed("setf");
    background_ = Fixed("setb");
    cgaNumbering_ = true;
  }
  if (foreground_.empty() || background_.empty()) {
    foreground_.clear();
    background_.clear();
    colours_ = 0;
  }
  resetAttributes_ = Fixed("sgr0");
  bold_ = Fixed("bold");
  underline_ = Fixed("smul");
  reverse_ = Fixed("rev");
  hideCursor_ = Fixed("civis");
  showCursor_ = Fixed("cnorm");
  clear_ = Fixed("clear");
  bell_ = Fixed("bel");
  enterAlternate_ = Fixed("smcup");
  leaveAlternate_ = Fixed("rmcup");
  addressable_ = !cursorAddress_.empty() && !clear_.empty() && !hardCopy && !generic;
  set_curterm(previous);
}

TerminalCapabilities::~TerminalCapabilities() {
  if (terminal_ == nullptr) return;
  TERMINAL* previous = cur_term;
  del_curterm(Entry(terminal_));
  if (previous != Entry(terminal_)) set_curterm(previous);
}

std::string TerminalCapabilities::Fixed(const char* name) const {
  char* value = tigetstr(name);
  // (char*)-1 answers a name that is not a string capability.
  if (value == nullptr || reinterpret_cast<intptr_t>(value) == -1) return std::string();
  return WithoutPadding(value);
}

void TerminalCapabilities::AppendParameterised(std::string& out, const std::string& capability,
                                               int first, int second) const {
  if (capability.empty()) return;
  TERMINAL* previous = set_curterm(Entry(terminal_));
  const char* text = tiparm(capability.c_str(), first, second);
  if (text != nullptr) out += WithoutPadding(text);
  set_curterm(previous);
}

TerminalSize TerminalCapabilities::Size() const {
  TerminalSize size;
  winsize window{};
  if (::ioctl(fd_, TIOCGWINSZ, &window) == 0 && window.ws_row > 0 && window.ws_col > 0) {
    size.rows = window.ws_row;
    size.columns = window.ws_col;
    return size;
  }
  if (entryRows_ > 0) size.rows = static_cast<uint32_t>(entryRows_);
  if (entryColumns_ > 0) size.columns = static_cast<uint32_t>(entryColumns_);
  return size;
}

void TerminalCapabilities::MoveTo(std::string& out, uint32_t row, uint32_t column) const {
  AppendParameterised(out, cursorAddress_, static_cast<int>(row), static_cast<int>(column));
}

void TerminalCapabilities::ResetAttributes(std::string& out) const {
  out += resetAttributes_;
}

void TerminalCapabilities::SetColours(std::string& out, uint8_t foreground,
                                      uint8_t background) const {
  if (colours_ < 8) {
    SetMonochrome(out, (foreground & 0x08) != 0, false, (background & 0x07) != 0);
    return;
  }
  const bool bright = (foreground & 0x08) != 0;
  const int base = cgaNumbering_ ? (foreground & 0x07) : kAnsiColour[foreground & 0x07];
  if (bright && colours_ < 16) out += bold_;
  AppendParameterised(out, foreground_, bright && colours_ >= 16 ? base + 8 : base);
  AppendParameterised(out, background_,
                      cgaNumbering_ ? (background & 0x07) : kAnsiColour[background & 0x07]);
}

void TerminalCapabilities::SetMonochrome(std::string& out, bool bold, bool underline,
                                         bool reverse) const {
  if (bold) out += bold_;
  if (underline) out += underline_;
  if (reverse) out += reverse_;
}

void TerminalCapabilities::HideCursor(std::string& out) const {
  out += hideCursor_;
}

void TerminalCapabilities::ShowCursor(std::string& out) const {
  out += showCursor_;
}

void TerminalCapabilities::ClearScreen(std::string& out) const {
  out += clear_;
}

void TerminalCapabilities::Bell(std::string& out) const {
  out += bell_;
}

void TerminalCapabilities::EnterAlternateScreen(std::string& out) const {
  if (AlternateScreen()) out += enterAlternate_;
}

void TerminalCapabilities::LeaveAlternateScreen(std::string& out) const {
  if (AlternateScreen()) out += leaveAlternate_;
}

}  // namespace pc
