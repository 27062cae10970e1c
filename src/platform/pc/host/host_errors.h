// The one map from a failed host call's errno to the DOS error code DOS
// would answer for it.
#pragma once

#include "platform/dos_error_codes.h"

namespace pc {

// Disk full and I/O errors are handled by the callers before they get here.
platform::DosError DosErrorOfErrno(int error);

}  // namespace pc
