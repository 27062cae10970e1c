// vorla: runs the program on an emulated PC whose drives are host
// directories and whose screen is drawn on the terminal.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/pc/launcher/drive_lock.h"
#include "platform/pc/launcher/end_report.h"
#include "platform/pc/launcher/options.h"
#include "platform/pc/machine/host_signals.h"
#include "platform/pc/machine/machine.h"

#ifndef VORLA_VERSION
#define VORLA_VERSION "0"
#endif

namespace {

// Writes the text of --help or --version; a standard output that cannot take
// it (a full disk, a closed pipe) is a failure of the launcher, not a success.
int PrintInformation(const std::string& text) {
  if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "vorla: cannot write to standard output: %s\n", std::strerror(errno));
    return 125;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  pc::LaunchRequest request = pc::ParseOptions(argc, argv);
  switch (request.action) {
    case pc::LaunchAction::kHelp:
      return PrintInformation(pc::HelpText());
    case pc::LaunchAction::kVersion:
      return PrintInformation(pc::VersionText(VORLA_VERSION));
    case pc::LaunchAction::kUsageError:
      std::fprintf(stderr, "vorla: %s (see vorla --help)\n", request.error.c_str());
      return 125;
    case pc::LaunchAction::kRun:
      break;
  }
  // One run per drive: the drives are locked before the emulated PC starts
  // and stay locked until the process ends, so a refused run has touched
  // nothing.
  pc::DriveLocks locks;
  std::string refusal;
  std::vector<std::string> warnings;
  const bool locked =
      locks.Acquire(request.config.drives, request.waitForDrives, refusal, warnings);
  for (const std::string& warning : warnings) {
    std::fprintf(stderr, "vorla: %s\n", warning.c_str());
  }
  if (!locked) {
    std::fprintf(stderr, "vorla: %s\n", refusal.c_str());
    return 125;
  }
  request.config.inputFd = STDIN_FILENO;
  request.config.outputFd = STDOUT_FILENO;
  request.config.inputIsConsole = ::isatty(STDIN_FILENO) != 0;
  request.config.outputIsConsole = ::isatty(STDOUT_FILENO) != 0;
  const bool quiet = request.quiet;
  // Ctrl-C, a hang-up or SIGTERM stop the emulated PC at its next DOS call
  // (outside the route file's replacement); Ctrl-Z and a resize are acted
  // on there too.
  pc::signals::Install();
  // The instruments (call log, fault plan) are for tests: a plain run's DOS
  // calls go straight to the kernel.
  request.config.instruments = false;
  pc::Machine machine(std::move(request.config));
  const int exitCode = pc::Run(machine);
  // After the terminal is given back, so that the line comes below the
  // screen; a stop by a signal says nothing, as a stopped program does.
  if (!quiet && pc::signals::StopSignal() == 0) {
    std::fputs(pc::EndReport(exitCode, machine.Config()).c_str(), stderr);
  }
  return exitCode;
}
