#include "runtime/error_trap.h"

#include "frame/frame_state.h"
#include "platform/top_level.h"
#include "runtime/string_space.h"

namespace vorla {
namespace frame {

FrameState& State() {
  static FrameState state;
  return state;
}

}  // namespace frame

void ArmErrorTrap(ErrorHandler handler) {
  frame::FrameState& state = frame::State();
  state.handler = handler;
  if (handler == nullptr && state.handling) {
    const uint16_t n = ToInt(state.errorNumber);
    state.handler = nullptr;
    RaiseError(n == 0 || n > kLastTrappableError ? ErrorNumber::kIllegalFunctionCall
                                                 : state.errorNumber);
  }
}

// Kept out of line so that the return address names the raising step.
[[noreturn]] __attribute__((noinline)) void RaiseError(ErrorNumber n) {
  frame::FrameState& state = frame::State();
  const platform::CodeAddress where = platform::CodeAddressOf(__builtin_return_address(0));
  state.errorNumber = n;
  state.lastFailure = n;
  state.position = frame::ErrorPosition{where.segment, where.offset, 0};
  ReleaseTransientTexts();
  if (ToInt(n) <= kLastTrappableError && state.handler != nullptr && !state.handling) {
    state.handling = true;
    platform::UnwindToTopLevel();
  }
  state.handling = false;
  frame::WriteFatalReport();
  frame::FinishProgram(ToInt(n) >= kFirstStartUpInternalError);
}

ErrorNumber CurrentErrorNumber() {
  return frame::State().errorNumber;
}

uint8_t ExitCode() {
  const uint16_t n = ToInt(frame::State().lastFailure);
  if (n > kLastTrappableError) return 255;
  return static_cast<uint8_t>(n);
}

}  // namespace vorla
