// What the terminal behind standard output can do, as its terminfo entry
// describes it, and the sequences the terminal view sends, made from that
// entry. Nothing here writes to the terminal: each sequence is appended to a
// string the view sends at once.
#pragma once

#include <cstdint>
#include <string>

namespace pc {

// A terminal's size in character cells.
struct TerminalSize {
  uint32_t rows = 24;
  uint32_t columns = 80;
};

class TerminalCapabilities {
 public:
  // Reads the entry of $TERM for the terminal on fd. A terminal the database
  // does not know, one without cursor addressing (dumb, a hard-copy or a
  // generic entry), or no TERM at all gives a terminal that is not
  // Addressable(): the view then sends no sequence at all.
  explicit TerminalCapabilities(int fd);
  TerminalCapabilities(const TerminalCapabilities&) = delete;
  TerminalCapabilities& operator=(const TerminalCapabilities&) = delete;
  ~TerminalCapabilities();

  bool Addressable() const { return addressable_; }
  // Writing the last column of a row moves the cursor on to the next row
  // (auto margins); without the newline glitch it moves at once, so writing
  // the last cell of the terminal scrolls it.
  bool AutoMargins() const { return autoMargins_; }
  bool WrapsAtOnce() const { return autoMargins_ && !newlineGlitch_; }
  // The terminal has an alternate screen (smcup and rmcup): a full-screen
  // program draws there, and leaving it brings back the screen as it was.
  bool AlternateScreen() const { return !enterAlternate_.empty() && !leaveAlternate_.empty(); }

  // The terminal's size now: the kernel's window size of fd, else the
  // entry's lines and columns, else 24 by 80.
  TerminalSize Size() const;

  // Sequences, appended to out. A capability the terminal lacks appends
  // nothing.
  void MoveTo(std::string& out, uint32_t row, uint32_t column) const;  // 0-based
  void ResetAttributes(std::string& out) const;
  // A CGA text attribute's colours: foreground 0-15, background 0-7, in
  // the CGA's numbering (blue 1, green 2, red 4, bright 8). A terminal of
  // eight colours shows a bright foreground in bold; one without colours
  // shows a coloured background in reverse video.
  void SetColours(std::string& out, uint8_t foreground, uint8_t background) const;
  // The monochrome display's attributes; each one the terminal lacks is
  // left out.
  void SetMonochrome(std::string& out, bool bold, bool underline, bool reverse) const;
  void HideCursor(std::string& out) const;
  void ShowCursor(std::string& out) const;
  // Blanks the whole terminal and puts the cursor at the top left.
  void ClearScreen(std::string& out) const;
  void Bell(std::string& out) const;
  // Switches to the alternate screen and back; nothing without one.
  void EnterAlternateScreen(std::string& out) const;
  void LeaveAlternateScreen(std::string& out) const;

 private:
  // A string capability with its padding left out, or empty when the
  // terminal lacks it.
  std::string Fixed(const char* name) const;
  // A parameterised capability with its parameters filled in.
  void AppendParameterised(std::string& out, const std::string& capability, int first,
                           int second = 0) const;

  void* terminal_ = nullptr;  // the loaded entry (TERMINAL*)
  int fd_ = -1;
  bool addressable_ = false;
  bool autoMargins_ = false;
  bool newlineGlitch_ = false;
  int colours_ = 0;
  int entryRows_ = 0;
  int entryColumns_ = 0;
  std::string cursorAddress_;
  std::string foreground_;     // setaf, ANSI numbering
  std::string background_;     // setab
  bool cgaNumbering_ = false;  // foreground_/background_ are setf/setb
  std::string resetAttributes_;
  std::string bold_;
  std::string underline_;
  std::string reverse_;
  std::string hideCursor_;
  std::string showCursor_;
  std::string clear_;
  std::string bell_;
  std::string enterAlternate_;  // smcup
  std::string leaveAlternate_;  // rmcup
};

}  // namespace pc
