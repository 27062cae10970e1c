#include "frame/program_end.h"

#include "console/console.h"
#include "frame/frame_state.h"
#include "platform/dos_process.h"
#include "runtime/error_trap_state.h"
#include "runtime/fatal_report.h"
#include "runtime/frame_hooks.h"
#include "textfile/closing.h"

namespace vorla {
namespace frame {
namespace {

// The fixed pause before the prompt's key is awaited: 200 times 1000 empty
// iterations.
void PauseBeforeKey() {
  volatile uint16_t spin = 0;
  for (uint16_t outer = 0; outer < 200; ++outer) {
    for (uint16_t inner = 0; inner < 1000; ++inner) spin = inner;
  }
  (void)spin;
}

void GiveBackVectors() {
  SavedVectors& saved = State().vectors;
  if (!saved.taken) return;
  platform::dos::SetVector(0x00, saved.divideError);
  platform::dos::SetVector(0x04, saved.overflow);
  platform::dos::SetVector(0x24, saved.criticalError);
  saved.taken = false;
}

}  // namespace
}  // namespace frame

void EndProgramKeepingErrorNumber(bool skipPromptAndRestore) {
  frame::FrameState& state = frame::State();
  StopTrapping();
  CloseAllChannelsWithoutDiskReset();
  if (!skipPromptAndRestore) {
    if (TrapState().errorNumber != ErrorNumber::kNone && !state.inputRedirected &&
        !OutputRedirected()) {
      WriteDirect("\r\nHit any key to return to system");
      frame::PauseBeforeKey();
      platform::dos::FlushAndReadKey();
      WriteDirect("\r\n");
    }
    if (state.consoleStarted) {
      state.consoleStarted = false;
      RestoreConsole();
    }
    frame::GiveBackVectors();
  }
  platform::dos::Terminate(ExitCode());
}

void EndProgram() {
  ClearErrorNumber();
  EndProgramKeepingErrorNumber(false);
}

}  // namespace vorla
