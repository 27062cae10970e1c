// The program-wide error trap: how a failing operation reaches the error
// handler, and how a failure that cannot be trapped ends the program.
#pragma once

#include <cstdint>

#include "runtime/error_number.h"

namespace vorla {

using ErrorHandler = void (*)();

// Records handler as the place control goes to when a failure is raised.
// Given nullptr it disarms the trap; while the handling flag is set that
// raises the current error number again as an untrapped failure (0 or a
// number above 255 is raised as 5).
void ArmErrorTrap(ErrorHandler handler);

// Fails the operation under way with n. Never returns: with the trap armed,
// no failure being handled and n below 256, everything under way is
// abandoned and the handler runs at the program's top level; otherwise the
// fatal report is written and the program ends.
[[noreturn]] void RaiseError(ErrorNumber n);

// The exit code the program leaves with: 0 after a normal end; after a
// failure the number of the last one raised (1 to 255): the trapped failure,
// or the one the fatal report shows; 255 after an internal failure.
uint8_t ExitCode();

}  // namespace vorla
