// Standard input and output of the emulated DOS on the host's file
// descriptors 0 and 1. A terminal is the console device; anything else is a
// file, so the program sees it as redirected.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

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
  // the buffer is full. Inline: the console writes one byte per DOS call.
  void WriteOutput(const uint8_t* data, size_t count) {
    if (count <= kBufferBytes - buffered_) {
      for (size_t i = 0; i < count; ++i) buffer_[buffered_ + i] = data[i];
      buffered_ += count;
      return;
    }
    WriteOutputThroughFlush(data, count);
  }
  // The console writes redirected output one byte per 40h call. Once the
  // 40h service has found that such a call only adds its byte to the buffer
  // (standard output redirected and open on handle 1, no call recorded, no
  // fault planned), it sets this; whatever could change one of those clears
  // it through the pointer the machine hands it (see Machine).
  bool* PlainOutput() { return &plainOutput_; }
  void MarkOutputPlain() { plainOutput_ = true; }
  // One byte of plain redirected output, stored when the service found the
  // output plain and the buffer has room; false when the call must take the
  // general way.
  bool PutPlainOutputByte(uint8_t byte) {
    if (!plainOutput_ || buffered_ == kBufferBytes) return false;
    buffer_[buffered_++] = byte;
    return true;
  }
  // The same for count bytes, each its own one-byte write: all of them or
  // none.
  bool PutPlainOutputBytes(const uint8_t* bytes, size_t count) {
    if (!plainOutput_ || kBufferBytes - buffered_ < count) return false;
    uint8_t* to = buffer_.get() + buffered_;
    if (count <= kShortRun) {
      // The console's items, a label or a number, byte by byte rather than
      // by a call: the count's text was just stored a byte at a time, and
      // a wider load of it would wait for those stores.
      CopyShortRun(to, bytes, count);
    } else {
      __builtin_memcpy(to, bytes, count);
    }
    buffered_ += count;
    return true;
  }
  void Flush();

  // Writes straight to the terminal behind standard output (the terminal
  // view's own drawing), after what is buffered.
  void WriteTerminal(const std::string& bytes);

  // One key from standard input: raw and unechoed on a terminal. Answers 0
  // at the end of the input. Each time a signal interrupts the wait,
  // interrupted runs with the terminal's settings as they were before the
  // wait; it may throw to abandon the wait, and the settings stay given
  // back.
  uint8_t ReadKey(const std::function<void()>& interrupted = {});

  // Bytes written to a redirected standard output, for tests that capture
  // it instead of a descriptor (outputFd -1).
  const std::string& Captured() const { return captured_; }

 private:
  static constexpr size_t kShortRun = 16;
  // A plain loop: the empty statement keeps the compiler from making it a
  // call of memcpy.
  static void CopyShortRun(uint8_t* to, const uint8_t* from, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      to[i] = from[i];
      asm volatile("");
    }
  }

  static constexpr size_t kBufferBytes = size_t{1} << 16;

  void WriteOutputThroughFlush(const uint8_t* data, size_t count);
  void Emit(const uint8_t* data, size_t count);

  int inputFd_ = 0;
  int outputFd_ = 1;
  bool inputIsConsole_ = false;
  bool outputIsConsole_ = false;
  std::unique_ptr<uint8_t[]> buffer_ = std::make_unique<uint8_t[]>(kBufferBytes);
  size_t buffered_ = 0;
  bool plainOutput_ = false;
  std::string captured_;
};

}  // namespace pc
