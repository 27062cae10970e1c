// The one line the launcher writes on standard error when the program ends
// with an error, for a user who does not know the exit codes by heart: the
// error number, its meaning and the host path the program looked for.
#pragma once

#include <string>

#include "platform/pc/machine/machine_config.h"

namespace pc {

// The meaning of an error number the program ends with, for example "path
// not found" for 76; empty for a number it never raises.
std::string ErrorMeaning(int errorNumber);

// The line (with its line feed) for exit code exitCode of a run on config,
// or empty for a run that ended well (0) or for a code the program does not
// give. Exit code 255 is an internal error. The path part names what of
// \ZUL\SYSTEM\HROUTE.SYS is missing on the current drive, as in "no
// ZUL\SYSTEM under /home/user (drive C:)", or the route file's host path
// when all of it is there.
std::string EndReport(int exitCode, const MachineConfig& config);

}  // namespace pc
