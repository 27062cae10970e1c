// The critical-error handler (INT 24h): a disk or device fault met inside a
// DOS call becomes an error number raised from the operation that made the
// call. It never returns into DOS, so DOS never asks the user anything.
#include "platform/dos_file.h"
#include "platform/dos_process.h"
#include "platform/program.h"
#include "runtime/error_trap.h"
#include "textfile/channel_record.h"
#include "textfile/dos_errors.h"

namespace vorla {
namespace {

constexpr uint8_t kIgnore = 0;

// Function 0Dh is not allowed inside INT 24h; the handler calls it only after
// function 30h has taken DOS out of its critical-error state. A fault while
// the buffers are reset is answered with ignore.
void ResetDiskBuffers() {
  textfile::SetIgnoringCriticalErrors(true);
  platform::dos::ResetDisk();
  textfile::SetIgnoringCriticalErrors(false);
}

}  // namespace

uint8_t OnCriticalError(uint8_t ah, uint16_t di, uint16_t deviceAttributes) {
  if (textfile::IgnoringCriticalErrors()) return kIgnore;
  // Function 30h is one of the few calls DOS takes inside INT 24h, and it
  // leaves the critical-error state; everything after it is an ordinary call.
  const bool dos3 = platform::dos::GetVersion().major >= 3;
  const auto extended = static_cast<platform::DosError>(
      dos3 ? platform::dos::GetExtendedError().code : Code(platform::DosError::kNone));
  const ErrorNumber n = textfile::CriticalErrorNumber(dos3, extended, ah, di, deviceAttributes);
  // A write-protected disk leaves DOS holding buffers it cannot write: the
  // reset gives them up. A sharing violation is decided before that row.
  const bool sharing = textfile::IsSharingViolation(dos3, extended);
  if (!sharing && textfile::CriticalErrorOf(di) == platform::CriticalError::kWriteProtect) {
    ResetDiskBuffers();
  }
  textfile::DiscardRecordOnAbandon();
  RaiseError(n);
}

}  // namespace vorla
