// vorla: runs the program on an emulated PC whose drives are host
// directories and whose screen is drawn on the terminal.
#include <unistd.h>

#include <cstdio>

#include "platform/pc/launcher/options.h"
#include "platform/pc/machine.h"

#ifndef VORLA_VERSION
#define VORLA_VERSION "0"
#endif

int main(int argc, char** argv) {
  pc::LaunchRequest request = pc::ParseOptions(argc, argv);
  switch (request.action) {
    case pc::LaunchAction::kHelp:
      std::fputs(pc::HelpText().c_str(), stdout);
      return 0;
    case pc::LaunchAction::kVersion:
      std::printf("vorla %s\n", VORLA_VERSION);
      return 0;
    case pc::LaunchAction::kUsageError:
      std::fprintf(stderr, "vorla: %s (see vorla --help)\n", request.error.c_str());
      return 125;
    case pc::LaunchAction::kRun:
      break;
  }
  request.config.inputFd = STDIN_FILENO;
  request.config.outputFd = STDOUT_FILENO;
  request.config.inputIsConsole = ::isatty(STDIN_FILENO) != 0;
  request.config.outputIsConsole = ::isatty(STDOUT_FILENO) != 0;
  pc::Machine machine(std::move(request.config));
  return pc::Run(machine);
}
