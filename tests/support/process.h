// Runs a program as a separate process, the way a user or a shell runs it:
// its arguments, its environment and working directory, where its standard
// streams go, a time limit, and signals sent while it runs.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vorla_test {

// Where one of a child's standard streams is connected.
struct Stream {
  enum class Kind {
    kNull,     // /dev/null
    kInherit,  // this process's own stream
    kClosed,   // no descriptor at all
    kCapture,  // a pipe, read into the result (output only)
    kFile,     // the file at text: read from, or created or truncated
    kBytes,    // the bytes in text (input only)
  };
  Kind kind = Kind::kNull;
  std::string text;

  static Stream Null() { return {Kind::kNull, {}}; }
  static Stream Inherit() { return {Kind::kInherit, {}}; }
  static Stream Closed() { return {Kind::kClosed, {}}; }
  static Stream Capture() { return {Kind::kCapture, {}}; }
  static Stream File(std::string path) { return {Kind::kFile, std::move(path)}; }
  static Stream Bytes(std::string bytes) { return {Kind::kBytes, std::move(bytes)}; }
};

struct ProcessOptions {
  Stream in = Stream::Null();
  Stream out = Stream::Capture();
  Stream err = Stream::Capture();
  bool errToOut = false;  // standard error goes where standard output goes
  // The slave side of a pseudo terminal: the child's controlling terminal
  // and all three of its streams (in, out and err are then not used).
  int terminal = -1;
  // The whole environment, "NAME=value" each; none: this process's.
  std::optional<std::vector<std::string>> environment;
  std::vector<std::string> setEnv;  // "NAME=value" set over it
  std::string directory;            // the working directory; "": this process's
  // Every signal's default action and none blocked, as a shell leaves them to
  // a program it starts (this process may have been started otherwise).
  bool defaultSignals = false;
  // Killed by SIGKILL when it has not ended by then.
  std::optional<std::chrono::milliseconds> timeout;
};

struct ProcessResult {
  int exitCode = -1;  // as a shell reports it: the exit code, or 128 + n for a signal death
  int signal = 0;     // the signal that ended it, 0 when it exited
  bool timedOut = false;
  std::string out;  // what a captured stream wrote
  std::string err;
};

// A running child. Descriptors of this process other than the three
// streams stay out of it. Destroyed before it is waited for, it is killed.
class Process {
 public:
  // A program named without a '/' is looked for as FindProgram does. A
  // program that cannot be started ends with 127.
  Process(const std::string& program, const std::vector<std::string>& args,
          const ProcessOptions& options = {});
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process();

  pid_t Pid() const { return pid_; }
  // Whether it still runs (an ended child is reaped, its output read).
  bool Running();
  void Signal(int sig) const;
  // Until it ends (or its time limit); everything it left.
  ProcessResult Wait();

 private:
  bool Pump(int waitMs);
  void Ended(int status);

  pid_t pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  bool reaped_ = false;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  ProcessResult result_;
};

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options = {});
// A command line run by /bin/sh.
ProcessResult RunShell(const std::string& line, const ProcessOptions& options = {});
// The path of a program in PATH, or in /usr/sbin or /sbin.
std::optional<std::string> FindProgram(const std::string& name);

// Runs program on a pseudo terminal of 80x25, writing keys to it once
// keysAfter has appeared, and again every quarter second until the program
// ends; answers everything the terminal received.
struct TerminalResult {
  int exitCode = -1;
  std::string screen;  // the raw bytes written to the terminal
};
TerminalResult RunOnTerminal(const std::string& program, const std::vector<std::string>& args,
                             const std::string& keys = "", const std::string& keysAfter = "");

}  // namespace vorla_test
