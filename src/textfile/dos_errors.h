// Turning DOS answers into error numbers where several operations share the
// rule, and the hardware-failure table.
#pragma once

#include <cstdint>

#include "platform/dos_error_codes.h"
#include "platform/dos_types.h"
#include "runtime/error_number.h"

namespace vorla::textfile {

// The DOS error code of an answer with carry set.
inline platform::DosError DosErrorOf(const platform::DosAnswer& answer) {
  return static_cast<platform::DosError>(answer.ax);
}

// 70 when DOS is version 3 or later and its extended error (function 59h) is
// 20h or 21h (a sharing or lock violation), otherwise 75.
ErrorNumber SharingOrAccessError();

// A create refused with 5: 67 when DOS is older than version 3 or its
// extended error is 52h (no directory entry can be made), otherwise 75.
ErrorNumber CreateRefusedError();

// A sharing or lock violation as DOS 3 and later report it through 59h.
bool IsSharingViolation(bool dos3OrLater, platform::DosError extendedError);

// The hardware-failure table for a critical error. extendedError is what
// function 59h answered, or none (0) before DOS 3; ah, di and
// deviceAttributes are what DOS passed to INT 24h.
ErrorNumber CriticalErrorNumber(bool dos3OrLater, platform::DosError extendedError, uint8_t ah,
                                uint16_t di, uint16_t deviceAttributes);

// The critical error's code: the low byte of DI as INT 24h finds it.
inline platform::CriticalError CriticalErrorOf(uint16_t di) {
  return static_cast<platform::CriticalError>(di & 0xFF);
}

// Closes a handle with function 3Eh and ignores the answer; a critical error
// meanwhile is answered with ignore and raises nothing.
void CloseHandleIgnoringResult(uint16_t handle);

}  // namespace vorla::textfile

namespace vorla::textfile {

// While set, the critical-error handler answers ignore and raises nothing.
bool IgnoringCriticalErrors();
void SetIgnoringCriticalErrors(bool ignoring);

}  // namespace vorla::textfile
