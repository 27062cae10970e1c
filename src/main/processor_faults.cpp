// The program's own divide-error and overflow handlers.
#include "main/error_trap.h"
#include "platform/program.h"

namespace vorla {

void OnDivideError() {
  RaiseError(ErrorNumber::kDivisionByZero);
}

void OnOverflow() {
  RaiseError(ErrorNumber::kOverflow);
}

}  // namespace vorla
