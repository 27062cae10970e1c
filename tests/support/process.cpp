#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace vorla_test {
namespace {

using Clock = std::chrono::steady_clock;

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

std::vector<std::string> Environment(const ProcessOptions& options) {
  std::vector<std::string> env;
  if (options.environment) {
    env = *options.environment;
  } else {
    for (char** entry = environ; *entry != nullptr; ++entry) env.emplace_back(*entry);
  }
  for (const std::string& set : options.setEnv) {
    const std::string name = set.substr(0, set.find('=') + 1);
    std::erase_if(env, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
    env.push_back(set);
  }
  return env;
}

pid_t WaitRetrying(pid_t pid, int& status, int options) {
  pid_t result = 0;
  do {
    result = ::waitpid(pid, &status, options);
  } while (result < 0 && errno == EINTR);
  return result;
}

// In the child, between fork and exec: only calls that are safe there.
// Puts stream on fd; false when that fails.
bool Connect(const Stream& stream, int fd, int pipeEnd, int bytesFd) {
  int source = -1;
  switch (stream.kind) {
    case Stream::Kind::kInherit:
      return true;
    case Stream::Kind::kClosed:
      ::close(fd);
      return true;
    case Stream::Kind::kNull:
      source = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      break;
    case Stream::Kind::kFile:
      source = fd == 0 ? ::open(stream.text.c_str(), O_RDONLY)
                       : ::open(stream.text.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      break;
    case Stream::Kind::kCapture:
      source = pipeEnd;
      break;
    case Stream::Kind::kBytes:
      source = bytesFd;
      break;
  }
  return source >= 0 && ::dup2(source, fd) == fd;
}

[[noreturn]] void Child(const std::string& path, char* const* argv, char* const* envp,
                        const ProcessOptions& options, int outPipe, int errPipe, int bytesFd) {
  if (options.defaultSignals) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &action, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
  }
  if (options.terminal >= 0) {
    if (::login_tty(options.terminal) != 0) ::_exit(127);
  } else {
    if (!Connect(options.in, 0, -1, bytesFd) || !Connect(options.out, 1, outPipe, -1)) {
      ::_exit(127);
    }
    if (options.errToOut ? ::dup2(1, 2) != 2 : !Connect(options.err, 2, errPipe, -1)) {
      ::_exit(127);
    }
  }
  if (!options.directory.empty() && ::chdir(options.directory.c_str()) != 0) ::_exit(127);
  if (::close_range(3, ~0U, 0) != 0) {
    for (int fd = 3; fd < 1024; ++fd) ::close(fd);
  }
  ::execve(path.c_str(), argv, envp);
  ::_exit(127);
}

// Puts stream on fd in the file actions of a spawn, as Connect does in a
// forked child; false when an action cannot be added.
bool AddConnect(posix_spawn_file_actions_t& actions, const Stream& stream, int fd, int pipeEnd,
                int bytesFd) {
  switch (stream.kind) {
    case Stream::Kind::kInherit:
      return true;
    case Stream::Kind::kClosed:
      return ::posix_spawn_file_actions_addclose(&actions, fd) == 0;
    case Stream::Kind::kNull:
      return ::posix_spawn_file_actions_addopen(&actions, fd, "/dev/null",
                                                fd == 0 ? O_RDONLY : O_WRONLY, 0) == 0;
    case Stream::Kind::kFile:
      return ::posix_spawn_file_actions_addopen(&actions, fd, stream.text.c_str(),
                                                fd == 0 ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC,
                                                0600) == 0;
    case Stream::Kind::kCapture:
      return ::posix_spawn_file_actions_adddup2(&actions, pipeEnd, fd) == 0;
    case Stream::Kind::kBytes:
      return ::posix_spawn_file_actions_adddup2(&actions, bytesFd, fd) == 0;
  }
  return false;
}

// Starts the child of a process without a terminal as Child would, by
// posix_spawn: the child shares this process's memory until it executes
// the program, so nothing of this process's memory map is copied (a
// sanitizer's shadow memory makes a fork cost many milliseconds). Answers
// the child's pid, or -1 when it cannot be started that way, and nothing
// was started.
pid_t Spawn(const std::string& path, char* const* argv, char* const* envp,
            const ProcessOptions& options, int outPipe, int errPipe, int bytesFd) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (::posix_spawn_file_actions_init(&actions) != 0) return -1;
  if (::posix_spawnattr_init(&attributes) != 0) {
    ::posix_spawn_file_actions_destroy(&actions);
    return -1;
  }
  bool ready = true;
  if (options.defaultSignals) {
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    ready = ::posix_spawnattr_setsigdefault(&attributes, &all) == 0 &&
            ::posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
            ::posix_spawnattr_setflags(&attributes,
                                       POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK) == 0;
  }
  ready = ready && AddConnect(actions, options.in, 0, -1, bytesFd) &&
          AddConnect(actions, options.out, 1, outPipe, -1) &&
          (options.errToOut ? ::posix_spawn_file_actions_adddup2(&actions, 1, 2) == 0
                            : AddConnect(actions, options.err, 2, errPipe, -1)) &&
          (options.directory.empty() ||
           ::posix_spawn_file_actions_addchdir_np(&actions, options.directory.c_str()) == 0) &&
          ::posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
  pid_t pid = -1;
  if (ready && ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, envp) != 0) {
    pid = -1;
  }
  ::posix_spawnattr_destroy(&attributes);
  ::posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// A pipe whose read end this process keeps, without blocking.
bool CapturePipe(const Stream& stream, int (&ends)[2]) {
  if (stream.kind != Stream::Kind::kCapture) return true;
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
  return true;
}

}  // namespace

std::optional<std::string> FindProgram(const std::string& name) {
  std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  path += ":/usr/sbin:/sbin";
  std::stringstream directories(path);
  std::string directory;
  while (std::getline(directories, directory, ':')) {
    if (directory.empty()) continue;
    const std::string candidate = directory + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

Process::Process(const std::string& program, const std::vector<std::string>& args,
                 const ProcessOptions& options) {
  // Everything the child needs is made here: between fork and exec it may
  // only make the calls that are safe in a copy of a threaded process.
  std::string path = program;
  if (program.find('/') == std::string::npos) path = FindProgram(program).value_or(program);
  std::vector<std::string> argStrings{program};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<std::string> envStrings = Environment(options);
  std::vector<char*> argv = Pointers(argStrings);
  std::vector<char*> envp = Pointers(envStrings);
  const bool terminal = options.terminal >= 0;
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  if (!terminal &&
      (!CapturePipe(options.out, out) || (!options.errToOut && !CapturePipe(options.err, err)))) {
    throw std::runtime_error("pipe failed");
  }
  int bytesFd = -1;
  if (!terminal && options.in.kind == Stream::Kind::kBytes) {
    bytesFd = ::memfd_create("standard input", MFD_CLOEXEC);
    if (bytesFd < 0 ||
        ::write(bytesFd, options.in.text.data(), options.in.text.size()) !=
            static_cast<ssize_t>(options.in.text.size()) ||
        ::lseek(bytesFd, 0, SEEK_SET) != 0) {
      throw std::runtime_error("standard input not written");
    }
  }
  // A child that cannot be spawned (its stream's file cannot be opened, its
  // program not executed) is forked instead, and so ends with 127 as any
  // child that fails between fork and exec.
  pid_ = terminal ? -1 : Spawn(path, argv.data(), envp.data(), options, out[1], err[1], bytesFd);
  if (pid_ < 0) {
    pid_ = ::fork();
    if (pid_ == 0) Child(path, argv.data(), envp.data(), options, out[1], err[1], bytesFd);
  }
  for (const int fd : {out[1], err[1], bytesFd}) {
    if (fd >= 0) ::close(fd);
  }
  outFd_ = out[0];
  errFd_ = err[0];
  if (pid_ < 0) {
    reaped_ = true;
    return;
  }
  if (options.timeout) deadline_ = Clock::now() + *options.timeout;
}

Process::~Process() {
  if (!reaped_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    WaitRetrying(pid_, status, 0);
  }
  for (const int fd : {outFd_, errFd_}) {
    if (fd >= 0) ::close(fd);
  }
}

// Reads what the captured streams hold, waiting up to waitMs (-1: until
// one has something or ends); false once both have ended.
bool Process::Pump(int waitMs) {
  pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
  if (outFd_ < 0 && errFd_ < 0) return false;
  if (::poll(fds, 2, waitMs) <= 0) return true;
  for (int i = 0; i < 2; ++i) {
    int& fd = i == 0 ? outFd_ : errFd_;
    if (fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    std::string& into = i == 0 ? result_.out : result_.err;
    for (;;) {
      char buffer[65536];
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got > 0) {
        into.append(buffer, static_cast<size_t>(got));
        continue;
      }
      if (got < 0 && (errno == EAGAIN || errno == EINTR)) break;
      ::close(fd);
      fd = -1;
      break;
    }
  }
  return outFd_ >= 0 || errFd_ >= 0;
}

void Process::Ended(int status) {
  reaped_ = true;
  if (WIFEXITED(status)) {
    result_.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result_.signal = WTERMSIG(status);
    result_.exitCode = 128 + result_.signal;
  }
}

bool Process::Running() {
  if (reaped_) return false;
  Pump(0);
  int status = 0;
  if (WaitRetrying(pid_, status, WNOHANG) != pid_) return true;
  Ended(status);
  return false;
}

void Process::Signal(int sig) const {
  if (!reaped_) ::kill(pid_, sig);
}

ProcessResult Process::Wait() {
  // Past its time limit, a child is killed and then waited for as any other.
  const auto remainingMs = [this]() -> int {
    if (!deadline_) return -1;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(*deadline_ - Clock::now());
    if (left.count() > 0) return static_cast<int>(std::min<long long>(left.count(), 50));
    Signal(SIGKILL);
    result_.timedOut = !reaped_;
    deadline_.reset();
    return 0;
  };
  while (Pump(remainingMs())) {
  }
  while (!reaped_) {
    const int waitMs = remainingMs();
    int status = 0;
    if (waitMs < 0) {
      if (WaitRetrying(pid_, status, 0) == pid_) Ended(status);
      break;
    }
    if (!Running()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(waitMs, 2)));
  }
  return result_;
}

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options) {
  Process process(program, args, options);
  return process.Wait();
}

ProcessResult RunShell(const std::string& line, const ProcessOptions& options) {
  return RunProcess("/bin/sh", {"-c", line}, options);
}

TerminalResult RunOnTerminal(const std::string& program, const std::vector<std::string>& args,
                             const std::string& keys, const std::string& keysAfter) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  int slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error("openpty failed");
  }
  ProcessOptions options;
  options.terminal = slave;
  Process process(program, args, options);
  ::close(slave);
  TerminalResult result;
  // A program that empties the type-ahead buffer before it reads (as DOS's
  // "flush and read" does) loses keys that arrive before it: the keys are
  // typed again every quarter second until it ends.
  std::optional<Clock::time_point> lastSent;
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  for (;;) {
    pollfd fd{master, POLLIN, 0};
    const int ready = ::poll(&fd, 1, 100);
    if (ready > 0) {
      char buffer[65536];
      const ssize_t got = ::read(master, buffer, sizeof buffer);
      if (got <= 0) break;  // the child closed the terminal
      result.screen.append(buffer, static_cast<size_t>(got));
    }
    const bool due = !lastSent || Clock::now() - *lastSent > std::chrono::milliseconds(250);
    if (!keys.empty() && due && result.screen.find(keysAfter) != std::string::npos) {
      // Keys the terminal does not take whole (its input queue full, the
      // program gone) are typed again at the next round.
      const ssize_t sent = ::write(master, keys.data(), keys.size());
      if (sent == static_cast<ssize_t>(keys.size())) lastSent = Clock::now();
    }
    if (Clock::now() > deadline) {
      process.Signal(SIGKILL);
      break;
    }
  }
  // What is left on the terminal once the child has ended.
  for (;;) {
    char buffer[65536];
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got <= 0) break;
    result.screen.append(buffer, static_cast<size_t>(got));
  }
  ::close(master);
  result.exitCode = process.Wait().exitCode;
  return result;
}

}  // namespace vorla_test
