// RenameFile: function 56h on two full paths, with a mapping of DOS's
// answers of its own.
#include "platform/dos_file.h"
#include "runtime/error_trap.h"
#include "textfile/channel_record.h"
#include "textfile/dos_errors.h"
#include "textfile/full_path.h"
#include "textfile/rename_delete.h"

namespace vorla {
namespace {

// The full path of a name to rename from or to: no wildcard, not open.
FullPath RenamePath(Text path) {
  FullPath full = textfile::RequireFullPath(TextData(path), TextLength(path));
  if (full.wildcard) RaiseError(ErrorNumber::kBadFileName);
  if (IsPathOpen(full.text, full.length)) RaiseError(ErrorNumber::kFileAlreadyOpen);
  return full;
}

ErrorNumber RenameRefusedError(platform::DosError dosError) {
  switch (dosError) {
    case platform::DosError::kFileNotFound:
      return ErrorNumber::kFileNotFound;
    case platform::DosError::kPathNotFound:
      return ErrorNumber::kPathNotFound;
    // The new name exists, or the old file may not be touched.
    case platform::DosError::kAccessDenied:
      return ErrorNumber::kFileAlreadyExists;
    case platform::DosError::kNotSameDevice:
      return ErrorNumber::kRenameAcrossDisks;
    default:
      return ErrorNumber::kIllegalFunctionCall;
  }
}

}  // namespace

void RenameFile(Text oldPath, Text newPath) {
  // The new name is checked first: when both are at fault, the error is
  // about the new one.
  const FullPath to = RenamePath(newPath);
  const FullPath from = RenamePath(oldPath);
  const platform::DosAnswer renamed = platform::dos::Rename(from.text, to.text);
  if (renamed.carry) RaiseError(RenameRefusedError(textfile::DosErrorOf(renamed)));
}

}  // namespace vorla
