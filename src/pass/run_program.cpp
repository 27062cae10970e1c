// The program: start-up, the pass, and the end, with the top level that the
// error trap comes back to.
#include "frame/program_end.h"
#include "frame/start_up.h"
#include "pass/pass.h"
#include "platform/program.h"
#include "platform/top_level.h"
#include "runtime/error_trap_state.h"

namespace vorla {

void RunProgram() {
  StartUp();
  if (platform::RunAtTopLevel(&RunPass)) {
    // A trapped failure abandoned the pass: its handler runs here.
    const ErrorHandler handler = TrapState().handler;
    if (handler != nullptr) handler();
  }
  EndProgram();
}

}  // namespace vorla
