#include "platform/pc/host/host_stdio.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace pc {
namespace {

// Answers 0, or the errno of the write that failed. A descriptor the
// process inherited in non-blocking mode is waited on rather than lost.
int WriteAll(int fd, const char* data, size_t count) {
  while (count > 0) {
    const ssize_t written = ::write(fd, data, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd ready{fd, POLLOUT, 0};
        if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
      }
      return errno;
    }
    data += written;
    count -= static_cast<size_t>(written);
  }
  return 0;
}

}  // namespace

HostStdio::~HostStdio() {
  Flush();
}

void HostStdio::Attach(int inputFd, int outputFd, bool inputIsConsole, bool outputIsConsole) {
  inputFd_ = inputFd;
  outputFd_ = outputFd;
  inputIsConsole_ = inputIsConsole;
  outputIsConsole_ = outputIsConsole;
}

void HostStdio::WriteOutputSlowly(const uint8_t* data, size_t count) {
  const size_t room = static_cast<size_t>(buffer_.get() + kBufferBytes - next_);
  if (count <= room) {
    __builtin_memcpy(next_, data, count);
    next_ += count;
    return;
  }
  Flush();
  if (count >= kBufferBytes) {
    Emit(data, count);
    return;
  }
  __builtin_memcpy(buffer_.get(), data, count);
  next_ = buffer_.get() + count;
}

void HostStdio::Emit(const uint8_t* data, size_t count) {
  if (outputFd_ < 0) {
    captured_.append(reinterpret_cast<const char*>(data), count);
  } else if (outputError_ == 0) {
    // A lost standard output is not the program's failure: the bytes go.
    outputError_ = WriteAll(outputFd_, reinterpret_cast<const char*>(data), count);
  }
}

void HostStdio::Flush() {
  if (next_ == buffer_.get()) return;
  Emit(buffer_.get(), static_cast<size_t>(next_ - buffer_.get()));
  next_ = buffer_.get();
}

void HostStdio::WriteTerminal(const std::string& bytes) {
  Flush();
  if (outputFd_ >= 0 && outputError_ == 0) {
    outputError_ = WriteAll(outputFd_, bytes.data(), bytes.size());
  }
}

uint8_t HostStdio::ReadKey(const std::function<void()>& interrupted) {
  Flush();
  if (inputFd_ < 0) return 0;
  termios saved{};
  const bool terminal = ::isatty(inputFd_) && ::tcgetattr(inputFd_, &saved) == 0;
  termios raw = saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (terminal) {
    ::tcsetattr(inputFd_, TCSANOW, &raw);
    ::tcflush(inputFd_, TCIFLUSH);  // the type-ahead buffer is emptied first
  }
  uint8_t key = 0;
  ssize_t got = 0;
  for (;;) {
    got = ::read(inputFd_, &key, 1);
    if (got >= 0 || errno != EINTR) break;
    if (!interrupted) continue;
    if (terminal) ::tcsetattr(inputFd_, TCSANOW, &saved);
    interrupted();
    if (terminal) ::tcsetattr(inputFd_, TCSANOW, &raw);
  }
  if (terminal) ::tcsetattr(inputFd_, TCSANOW, &saved);
  return got == 1 ? key : 0;
}

size_t HostStdio::ReadInput(uint8_t* buffer, size_t count) {
  if (inputFd_ < 0) return 0;
  ssize_t got = 0;
  do {
    got = ::read(inputFd_, buffer, count);
  } while (got < 0 && errno == EINTR);
  return got > 0 ? static_cast<size_t>(got) : 0;
}

}  // namespace pc
