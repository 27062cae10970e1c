// The program's own divide-error and overflow handlers.
#include "platform/program.h"
#include "runtime/error_trap.h"

namespace vorla {

void OnDivideError() {
  RaiseError(ErrorNumber::kDivisionByZero);
}

void OnOverflow() {
  RaiseError(ErrorNumber::kOverflow);
}

}  // namespace vorla
