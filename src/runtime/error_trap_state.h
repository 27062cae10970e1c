// The error trap's own state: what RaiseError records about a failure, and
// the entries through which the program's end and tests work on it.
#pragma once

#include <cstdint>

#include "runtime/error_number.h"
#include "runtime/error_trap.h"

namespace vorla {

// The place of the failing step: a segment and an offset in the program's
// code, and the step's line number.
struct ErrorPosition {
  uint16_t segment = 0;
  uint16_t offset = 0;
  uint16_t line = 0;  // statements carry no line numbers
};

struct ErrorTrapState {
  ErrorNumber errorNumber = ErrorNumber::kNone;  // the failure being handled
  ErrorNumber lastFailure = ErrorNumber::kNone;  // what the exit code tells
  ErrorHandler handler = nullptr;
  bool handling = false;  // a failure raised while set is not trapped
  ErrorPosition position;
};

// The trap's state as it stands.
const ErrorTrapState& TrapState();

// Back to the state the program starts in: no error number, no failure
// raised, no handler, the handling flag clear.
void ResetErrorTrap();

// The error number becomes none, as at a normal end.
void ClearErrorNumber();

// Sets the handling flag for the program's end: from here on every failure
// is reported, never trapped.
void StopTrapping();

}  // namespace vorla
