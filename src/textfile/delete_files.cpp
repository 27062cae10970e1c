// DeleteFiles: every ordinary file a path names, wildcards allowed in its
// last component, found with functions 4Eh and 4Fh.
#include "platform/dos_file.h"
#include "platform/find_record.h"
#include "runtime/error_trap.h"
#include "textfile/channel_record.h"
#include "textfile/dos_errors.h"
#include "textfile/full_path.h"
#include "textfile/rename_delete.h"

namespace vorla {
namespace {

constexpr uint16_t kOrdinaryFiles = 0;

// DOS keeps the address of the find record between calls, so it lives as
// long as the program.
platform::FindRecord findRecord = {};

// Puts the found name in place of the full path's last component.
void NameFoundFile(FullPath& full, uint8_t lastComponent) {
  const char* name = findRecord.name;
  uint16_t length = lastComponent;
  for (uint16_t i = 0; i < sizeof findRecord.name - 1 && name[i] != 0; ++i) {
    if (length == FullPath::kMaxLength) RaiseError(ErrorNumber::kBadFileName);
    full.text[length++] = name[i];
  }
  full.text[length] = 0;
  full.length = static_cast<uint8_t>(length);
}

}  // namespace

void DeleteFiles(Text path) {
  FullPath full = textfile::RequireFullPath(TextData(path), TextLength(path));
  const uint8_t lastComponent = full.lastComponent;
  // The pattern is replaced by each found name, so DOS gets its own copy,
  // up to its terminator: DOS reads no further.
  char pattern[FullPath::kMaxLength + 1];
  __builtin_memcpy(pattern, full.text, full.length + 1u);

  platform::dos::SetDiskTransferArea(reinterpret_cast<uint8_t*>(&findRecord));
  if (platform::dos::FindFirst(pattern, kOrdinaryFiles).carry) {
    RaiseError(ErrorNumber::kFileNotFound);
  }
  do {
    NameFoundFile(full, lastComponent);
    if (IsPathOpen(full.text, full.length)) RaiseError(ErrorNumber::kFileAlreadyOpen);
    const platform::DosAnswer deleted = platform::dos::Delete(full.text);
    if (deleted.carry) {
      RaiseError(textfile::DosErrorOf(deleted) == platform::DosError::kAccessDenied
                     ? ErrorNumber::kPathFileAccessError
                     : ErrorNumber::kFileNotFound);
    }
  } while (!platform::dos::FindNext().carry);
}

}  // namespace vorla
