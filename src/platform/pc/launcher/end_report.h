// The lines the launcher writes on standard error when a run ends, for a
// user who knows neither DOS nor the exit codes by heart: the end line of a
// run that ended with an error or was stopped by a signal (the error
// number, its meaning, the host cause and what to do, and what was left of
// the route file and the new file), and the notices of a run that went well
// but did something a Linux user may not expect.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/pc/instruments/route_file_record.h"
#include "platform/pc/machine/machine_config.h"

namespace pc {

// The meaning of an error number the program ends with, for example "path
// not found" for 76; empty for a number it never raises.
std::string ErrorMeaning(int errorNumber);

struct RunEnd {
  int exitCode = 0;
  int stopSignal = 0;  // the signal that stopped the run, or 0
  const MachineConfig* config = nullptr;
  RouteFileRecord record;
  // HROUTE.NEW on the current drive after the run, as DOS finds it, and its
  // size.
  std::optional<uint64_t> newFileBytes;
  // The errno of the first failed write to standard output, or 0.
  int outputError = 0;
  // Where the route file led when the run began, when it was a symbolic
  // link (a directory drive's).
  std::string routeLinkTarget;
};

// Where the route file of the current drive leads, when it is a symbolic
// link on a directory drive; empty otherwise. Looked at before the run.
std::string RouteLinkTarget(const MachineConfig& config);

// The end line (with its line feed), or empty for a run that ended well (0)
// or with a code the program does not give. Exit code 255 is an internal
// error.
std::string EndReport(const RunEnd& end);

// The notices (each with its line feed): standard output cut short, a
// route file that was a symbolic link replaced by the result, a route file
// with LF line ends only, data that ended at a Ctrl-Z before the file's
// last byte.
std::vector<std::string> Notices(const RunEnd& end);

}  // namespace pc
