// vorla: runs the program on an emulated PC whose drives are host
// directories and whose screen is drawn on the terminal.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/find_record.h"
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

// HROUTE.NEW on the current drive once the run is over, as DOS finds it,
// and its size.
std::optional<uint64_t> NewFileLeft(pc::Machine& machine) {
  const std::string path =
      std::string(1, machine.Config().drives.front().letter) + ":\\ZUL\\SYSTEM\\HROUTE.NEW";
  platform::FindRecord found{};
  machine.files.SetDiskTransferArea(reinterpret_cast<uint8_t*>(&found));
  if (machine.files.FindFirst(path.c_str(), 0).carry) return std::nullopt;
  const uint8_t* size = found.size;
  return static_cast<uint64_t>(size[0]) | static_cast<uint64_t>(size[1]) << 8 |
         static_cast<uint64_t>(size[2]) << 16 | static_cast<uint64_t>(size[3]) << 24;
}

// --screen-dump -: the screen's text on standard output, after what the
// program wrote there, in the form the display writes a dump file.
void DumpScreenToStandardOutput(const pc::Display& display) {
  std::string text;
  for (uint8_t row = 0; row < display.Rows(); ++row) {
    text += display.TextMode() ? display.RowText(display.DisplayedPage(), row)
                               : std::string(display.Columns(), ' ');
    text += '\n';
  }
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "vorla: cannot write the screen dump to standard output: %s\n",
                 std::strerror(errno));
  }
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
  // nothing. An image is open already (the options checked it by its boot
  // sector and partition table, which no run changes), but its volume is
  // mounted, read and written only by the emulated PC, under the lock.
  pc::DriveLocks locks;
  std::string refusal;
  std::vector<std::string> warnings;
  // A wait says once what it waits for, where a user looks on.
  const auto waiting = [](const std::string& line) {
    if (::isatty(STDERR_FILENO) != 0) std::fprintf(stderr, "vorla: %s\n", line.c_str());
  };
  const bool locked = locks.Acquire(request.config.drives, request.waitForDrives, refusal, warnings,
                                    request.waitSeconds, waiting);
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
  // A reader that closes the pipe on standard output ends nothing: the
  // write fails, and the program goes on as with any failed write there.
  ::signal(SIGPIPE, SIG_IGN);
  // The instruments (call log, fault plan) are for tests: a plain run's DOS
  // calls go straight to the kernel.
  request.config.instruments = false;
  const bool dumpToOutput = request.config.screenDumpPath == "-";
  if (dumpToOutput) request.config.screenDumpPath.clear();
  const std::string routeLink = quiet ? std::string() : pc::RouteLinkTarget(request.config);
  pc::Machine machine(std::move(request.config));
  const int exitCode = pc::Run(machine);
  if (dumpToOutput) DumpScreenToStandardOutput(machine.display);
  // After the terminal is given back, so that the lines come below the
  // screen.
  if (!quiet) {
    pc::RunEnd end;
    end.exitCode = exitCode;
    // A stop that came too late to be honoured left the run as it ended.
    const int stop = pc::signals::StopSignal();
    end.stopSignal = stop != 0 && exitCode == 128 + stop ? stop : 0;
    end.config = &machine.Config();
    end.record = machine.RouteRecord();
    // Only the end line of a run that did not end well tells of the new
    // file.
    if (end.exitCode != 0 || end.stopSignal != 0) end.newFileBytes = NewFileLeft(machine);
    end.outputError = machine.stdio.OutputError();
    end.routeLinkTarget = routeLink;
    for (const std::string& notice : pc::Notices(end)) std::fputs(notice.c_str(), stderr);
    std::fputs(pc::EndReport(end).c_str(), stderr);
  }
  return exitCode;
}
