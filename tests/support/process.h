// Runs a program as a separate process, the way a user runs it.
#pragma once

#include <string>
#include <vector>

namespace vorla_test {

struct ProcessResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs program with args; standard input is /dev/null, standard output and
// error are captured (so standard output is redirected, not a terminal).
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args);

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
