// The launcher's command line: the options that set up the emulated PC.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/pc/machine/machine_config.h"

namespace pc {

enum class LaunchAction { kRun, kHelp, kVersion, kUsageError };

struct LaunchRequest {
  LaunchAction action = LaunchAction::kRun;
  MachineConfig config;
  // A drive another run holds is waited for rather than refused.
  bool waitForDrives = false;
  // --wait=SECONDS: how long at most; none waits for as long as it takes.
  std::optional<uint32_t> waitSeconds;
  // No word on standard error when the program ends with an error.
  bool quiet = false;
  std::string error;  // one line, for kUsageError
};

// Parses argv. Drives default to C: on the current working directory.
LaunchRequest ParseOptions(int argc, char** argv);

// The text of --help.
std::string HelpText();

// The text of --version for this version of vorla.
std::string VersionText(const std::string& version);

}  // namespace pc
