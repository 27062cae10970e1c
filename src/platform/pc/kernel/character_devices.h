// The character devices the kernel's handles reach: the console (keyboard
// and screen) and the host's standard input and output behind handles 0
// and 1. A standard stream that is not the console is redirected.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace pc {

class CharacterDevices {
 public:
  virtual bool InputIsConsole() const = 0;
  virtual bool OutputIsConsole() const = 0;
  // Standard output as DOS writes it: the console draws it on the screen, a
  // redirected output takes the bytes as they are. Answers the bytes taken:
  // count, or 0 once a redirected output can take no more.
  virtual size_t WriteStandardOutput(const uint8_t* data, size_t count) = 0;
  // One byte on the console's screen, as teletype output.
  virtual void WriteConsole(uint8_t byte) = 0;
  // Brings what the user sees up to date before the program waits for keys:
  // pending output written, the screen drawn.
  virtual void ShowAll() = 0;
  // One key from the keyboard, unechoed; 0 at the end of the input.
  virtual uint8_t ReadKey() = 0;
  // The same for a program that waits on the keyboard: interrupted runs
  // each time a host signal interrupts the wait; it may throw to abandon it.
  virtual uint8_t WaitForKey(const std::function<void()>& interrupted) = 0;
  // Up to count bytes of a redirected standard input; 0 at its end.
  virtual uint16_t ReadRedirectedInput(uint8_t* buffer, uint16_t count) = 0;

 protected:
  ~CharacterDevices() = default;
};

}  // namespace pc
