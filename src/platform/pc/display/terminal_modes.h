// The line discipline of the terminal the view draws on. While the view
// shows the screen, typed keys are not echoed onto it; every end and every
// suspension give the terminal back its settings exactly as they were found.
#pragma once

#include <termios.h>

namespace pc {

class TerminalModes {
 public:
  // fd is the terminal; a descriptor that is not one is left alone.
  explicit TerminalModes(int fd) : fd_(fd) {}
  TerminalModes(const TerminalModes&) = delete;
  TerminalModes& operator=(const TerminalModes&) = delete;

  // Keeps the settings the first time, then switches echo off. Again after
  // a suspension: the settings kept the first time stay the ones to give
  // back.
  void Enter();
  // Gives back the kept settings once the output sent so far is drained.
  // Nothing when Enter() has not run since the last Leave().
  void Leave();

 private:
  int fd_ = -1;
  bool kept_ = false;
  bool entered_ = false;
  termios found_{};
};

}  // namespace pc
