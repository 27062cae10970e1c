// The files the process deleted in name only (see dos_files.h): found by
// their directory and entry, and carried out as DOS deletes them.
#include "platform/pc/kernel/dos_files.h"

namespace pc {

std::vector<DosFiles::DeletedInName>::iterator DosFiles::DeletedAs(
    uint8_t drive, const std::vector<dos::DosName>& directories,
    const drives::DirectoryEntry& entry) {
  for (auto deleted = deletedInName_.begin(); deleted != deletedInName_.end(); ++deleted) {
    if (deleted->drive == drive && deleted->entry.id == entry.id &&
        deleted->entry.name == entry.name && deleted->directories == directories) {
      return deleted;
    }
  }
  return deletedInName_.end();
}

drives::DriveStatus DosFiles::CarryOut(const DeletedInName& deleted) {
  drives::Drive* drive = drives_[deleted.drive].drive.get();
  if (drive == nullptr) return drives::DriveStatus::Done();
  drives::DirectoryAnswer opened = drive->OpenDirectory(deleted.directories);
  if (!opened.status.Ok()) return opened.status;
  // Only the file that was deleted: nothing, should its name have come to
  // name another since.
  const std::optional<drives::DirectoryEntry> entry = opened.directory->Find(deleted.entry.name);
  if (!entry || entry->id != deleted.entry.id) return drives::DriveStatus::Done();
  const drives::DriveFile* open = nullptr;
  for (auto& held : files_) {
    if (held->drive == deleted.drive && held->file->Id() == entry->id) open = held->file.get();
  }
  return opened.directory->Delete(*entry, open);
}

bool DosFiles::CarryOutDeletes(std::optional<uint8_t> drive) {
  bool any = false;
  for (auto deleted = deletedInName_.begin(); deleted != deletedInName_.end();) {
    if (drive && deleted->drive != *drive) {
      ++deleted;
      continue;
    }
    any = true;
    const DeletedInName gone = *deleted;
    deleted = deletedInName_.erase(deleted);
    // Nobody is left to tell of a failure: the file stays, as after a
    // delete the disk refused.
    CarryOut(gone);
  }
  return any;
}

}  // namespace pc
