// Standard input and output of the emulated DOS on the host's file
// descriptors 0 and 1. A terminal is the console device; anything else is a
// file, so the program sees it as redirected.
//
// A standard output the host cannot write (a pipe whose reader has gone, a
// full disk, a terminal hung up) is lost for the rest of the run: what is
// written from then on is dropped, and the first host error is kept for the
// launcher's notice. The process never dies of it (the launcher ignores
// SIGPIPE); DOS answers such writes as failed (machine_devices.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/tuning.h"

namespace pc {

class HostStdio {
 public:
  HostStdio() = default;
  HostStdio(const HostStdio&) = delete;
  HostStdio& operator=(const HostStdio&) = delete;
  ~HostStdio();

  // inputFd and outputFd are the host descriptors behind handles 0 and 1.
  void Attach(int inputFd, int outputFd, bool inputIsConsole, bool outputIsConsole);

  bool InputIsConsole() const { return inputIsConsole_; }
  bool OutputIsConsole() const { return outputIsConsole_; }

  // Bytes for a redirected standard output, kept until Flush() or until
  // the buffer is full. Inline for a few bytes, as the console writes them,
  // with no call on that way while the buffer has room for a few; more, or
  // a buffer near its end, go through the call.
  void WriteOutput(const uint8_t* data, size_t count) {
    if (TakesFew(count)) {
      WriteFew(data, count);
      return;
    }
    WriteOutputSlowly(data, count);
  }
  // The inline way on its own, for a caller that has its own way round
  // when it is not open: WriteFew only where TakesFew answered true.
  bool TakesFew(size_t count) const { return count <= kFewBytes && next_ <= fewEnd_; }
  void WriteFew(const uint8_t* data, size_t count) {
    CopyFew(next_, data, count);
    next_ += count;
  }
  void Flush();

  // The errno of the first host write to standard output that failed, or 0
  // while nothing was lost.
  int OutputError() const { return outputError_; }

  // Writes straight to the terminal behind standard output (the terminal
  // view's own drawing), after what is buffered.
  void WriteTerminal(const std::string& bytes);

  // One key from standard input: raw and unechoed on a terminal. Answers 0
  // at the end of the input. Each time a signal interrupts the wait,
  // interrupted runs with the terminal's settings as they were before the
  // wait; it may throw to abandon the wait, and the settings stay given
  // back.
  uint8_t ReadKey(const std::function<void()>& interrupted = {});
  // Up to count bytes of standard input as they come; 0 at its end (or
  // when there is none).
  size_t ReadInput(uint8_t* buffer, size_t count);

  // Bytes written to a redirected standard output, for tests that capture
  // it instead of a descriptor (outputFd -1).
  const std::string& Captured() const { return captured_; }

 private:
  static constexpr size_t kBufferBytes = platform::tuning::kOutputBufferBytes;
  static constexpr size_t kFewBytes = 16;
  static_assert(kBufferBytes >= kFewBytes, "a few bytes fit in the empty buffer");

  // The program's output comes a few bytes per call: a count of 4 to
  // kFewBytes is two overlapping fixed-size copies, with neither a loop nor
  // a call.
  static void CopyFew(uint8_t* to, const uint8_t* from, size_t count) {
    if (count >= 8) {
      uint64_t head = 0;
      uint64_t tail = 0;
      __builtin_memcpy(&head, from, 8);
      __builtin_memcpy(&tail, from + count - 8, 8);
      __builtin_memcpy(to, &head, 8);
      __builtin_memcpy(to + count - 8, &tail, 8);
    } else if (count >= 4) {
      uint32_t head = 0;
      uint32_t tail = 0;
      __builtin_memcpy(&head, from, 4);
      __builtin_memcpy(&tail, from + count - 4, 4);
      __builtin_memcpy(to, &head, 4);
      __builtin_memcpy(to + count - 4, &tail, 4);
    } else {
      for (size_t i = 0; i < count; ++i) to[i] = from[i];
    }
  }
  void WriteOutputSlowly(const uint8_t* data, size_t count);
  void Emit(const uint8_t* data, size_t count);

  int inputFd_ = 0;
  int outputFd_ = 1;
  bool inputIsConsole_ = false;
  bool outputIsConsole_ = false;
  std::unique_ptr<uint8_t[]> buffer_ = std::make_unique_for_overwrite<uint8_t[]>(kBufferBytes);
  uint8_t* next_ = buffer_.get();  // where the next byte goes
  // The last place a few bytes still fit at.
  uint8_t* const fewEnd_ = buffer_.get() + (kBufferBytes - kFewBytes);
  std::string captured_;
  int outputError_ = 0;
};

}  // namespace pc
