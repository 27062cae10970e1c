#include "runtime/error_trap.h"

#include "platform/top_level.h"
#include "runtime/error_trap_state.h"
#include "runtime/fatal_report.h"
#include "runtime/frame_hooks.h"
#include "runtime/string_space.h"

namespace vorla {
namespace {

ErrorTrapState state;

}  // namespace

const ErrorTrapState& TrapState() {
  return state;
}

void ResetErrorTrap() {
  state = ErrorTrapState{};
}

void ClearErrorNumber() {
  state.errorNumber = ErrorNumber::kNone;
}

void StopTrapping() {
  state.handling = true;
}

void ArmErrorTrap(ErrorHandler handler) {
  state.handler = handler;
  if (handler == nullptr && state.handling) {
    const uint16_t n = ToInt(state.errorNumber);
    RaiseError(n == 0 || n > kLastTrappableError ? ErrorNumber::kIllegalFunctionCall
                                                 : state.errorNumber);
  }
}

// Kept out of line so that the return address names the raising step.
[[noreturn]] __attribute__((noinline)) void RaiseError(ErrorNumber n) {
  const platform::CodeAddress where = platform::CodeAddressOf(__builtin_return_address(0));
  state.errorNumber = n;
  state.lastFailure = n;
  state.position = ErrorPosition{where.segment, where.offset, 0};
  ReleaseTransientTexts();
  if (ToInt(n) <= kLastTrappableError && state.handler != nullptr && !state.handling) {
    state.handling = true;
    platform::UnwindToTopLevel();
  }
  state.handling = false;
  WriteFatalReport();
  EndProgramKeepingErrorNumber(ToInt(n) >= kFirstStartUpInternalError);
}

uint8_t ExitCode() {
  const uint16_t n = ToInt(state.lastFailure);
  if (n > kLastTrappableError) return 255;
  return static_cast<uint8_t>(n);
}

}  // namespace vorla
