#include "platform/pc/host/host_errors.h"

#include <cerrno>

namespace pc {

platform::DosError DosErrorOfErrno(int error) {
  using platform::DosError;
  switch (error) {
    case ENOENT:
      return DosError::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return DosError::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return DosError::kTooManyOpenFiles;
    case EBADF:
      return DosError::kInvalidHandle;
    case ENOMEM:
      return DosError::kNotEnoughMemory;
    case EXDEV:
      return DosError::kNotSameDevice;
    case EWOULDBLOCK:
      // Another open file holds a lock that conflicts (host::LockOpenFile).
      return DosError::kSharingViolation;
    default:
      // EACCES, EPERM, EROFS, EEXIST, EISDIR, ETXTBSY and whatever else
      // refuses the call: DOS's "access denied".
      return DosError::kAccessDenied;
  }
}

}  // namespace pc
