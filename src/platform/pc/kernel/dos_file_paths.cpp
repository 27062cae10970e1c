// The emulated DOS file functions that take paths: 3Ch, 3Dh, 41h and 56h,
// with the deletes in name only (see dos_files.h).
#include "platform/pc/kernel/dos_files.h"

namespace pc {

using platform::CriticalError;
using platform::DosError;

// Every call that takes a path starts here. A path that fails returns early with error or fault
// set and no directory, so callers test both before they use target.directory. After a good
// return, entry and deleted are never both set; both stay empty for a device, for a name with
// wildcards and for a name the directory lacks.
DosFiles::Target DosFiles::Resolve(const char* path) {
  Target target;
  target.drive = currentDrive_;
  // The test for an empty path comes first because path[1] would lie past its terminator.
  if (path[0] != 0 && path[1] == ':') {
    const char letter =
        (path[0] >= 'a' && path[0] <= 'z') ? static_cast<char>(path[0] - 32) : path[0];
    // "b:" gives 'B' - 'A' = 1, the second drive; a character other than a letter before the colon
    // leaves the current drive in place.
    if (letter >= 'A' && letter <= 'Z') target.drive = static_cast<uint8_t>(letter - 'A');
  }
  Drive& drive = drives_[target.drive];
  const names::ParsedPath parsed = names::ParseDosPath(path, drive.currentDirectory);
  // A drive that is not mounted answers path not found here, before the call below would go
  // through its null pointer.
  if (parsed.error != DosError::kNone || !drive.drive) {
    target.error = DosError::kPathNotFound;
    return target;
  }
  drives::DirectoryAnswer opened = drive.drive->OpenDirectory(parsed.directories);
  if (!opened.status.Ok()) {
    target.error = opened.status.error;
    target.fault = opened.status.fault;
    return target;
  }
  target.directory = std::move(opened.directory);
  target.directories = parsed.directories;
  target.lastEmpty = parsed.last.empty();
  target.name = dos::ParseComponent(parsed.last);
  if (target.name.status == dos::NameStatus::kOk) {
    // Devices are looked for before files, so a device name hides a file of the same name in
    // whatever directory the path gives.
    target.device = names::DeviceOf(target.name.name);
    if (target.device == names::Device::kNone) {
      target.entry = target.directory->Find(target.name.name);
    }
  }
  if (target.entry &&
      DeletedAs(target.drive, target.directories, *target.entry) != deletedInName_.end()) {
    target.deleted = target.entry;
    target.entry.reset();
  }
  return target;
}

// Finds the open file by drive and entry id, so two handles on one file share its data and size.
// The caller must have a target.entry and pass a status that is still Ok, since the check further
// down also reads it when nothing here has set it.
DosFiles::SystemFile* DosFiles::Share(const Target& target, bool forWriting,
                                      drives::DriveStatus& status) {
  SystemFile* open = nullptr;
  for (auto& held : files_) {
    if (held->drive == target.drive && held->file->Id() == target.entry->id) {
      // The reference is counted before the file is made writable. Release can then undo either
      // case: a shared file goes back from 2 to 1, a newly opened one from 1 to 0 and is closed.
      ++held->references;
      open = held.get();
      break;
    }
  }
  if (open == nullptr) {
    drives::OpenAnswer opened = forWriting ? target.directory->Open(*target.entry)
                                           : target.directory->OpenForReading(*target.entry);
    if (!opened.file) {
      status = opened.status;
      return nullptr;
    }
    open = Hold(target.drive, std::move(opened.file));
  }
  // A file first opened for reading is upgraded in place, for the handles already on it too; each
  // handle's own access field still tells what it may do.
  if (forWriting && !open->file->Writable()) status = open->file->MakeWritable();
  if (!status.Ok()) {
    Release(open);
    return nullptr;
  }
  return open;
}

DosFiles::Handle DosFiles::FileHandle(SystemFile* open, uint8_t drive, uint8_t access,
                                      bool wrote) const {
  Handle handle;
  handle.kind = HandleKind::kFile;
  handle.open = open;
  handle.drive = drive;
  handle.access = access;
  handle.wrote = wrote;
  // This mark makes CloseAllAtExit close the handle and OpenProgramHandles count it.
  handle.program = true;
  return handle;
}

// The device is open for both reading and writing, whatever access the caller asked for, and no
// SystemFile stands behind it.
platform::DosAnswer DosFiles::OpenDevice(uint16_t slot, names::Device device, uint8_t drive) {
  Handle& handle = handles_[slot];
  handle = Handle{};
  handle.kind = HandleKind::kDevice;
  handle.device = device;
  handle.drive = drive;
  handle.access = 2;
  handle.program = true;
  return Succeed(slot);
}

platform::DosAnswer DosFiles::Create(const char* path, uint16_t attributes) {
  // The slot is looked for before the drive is touched, so a full handle table cannot cost an
  // existing file its contents.
  const std::optional<uint16_t> slot = FreeSlot();
  if (!slot) return Fail(DosError::kTooManyOpenFiles);
  Target target = Resolve(path);
  if (target.error != DosError::kNone || target.fault) {
    return FailDrive({target.error, target.fault}, true, Area::kDirectory);
  }
  if (target.name.status != dos::NameStatus::kOk) return Fail(DosError::kPathNotFound);
  if (target.device != names::Device::kNone) return OpenDevice(*slot, target.device, target.drive);
  if (target.entry && (target.entry->IsDirectory() || target.entry->IsReadOnly())) {
    return Fail(DosError::kAccessDenied);
  }
  bool failed = false;
  if (!PassWriteProtect(target.drive, Area::kDirectory, failed)) {
    if (failed) return FailCritical(CriticalError::kWriteProtect);
    // Ignored: the program gets a handle on a file that never came to be.
    handles_[*slot] = FileHandle(nullptr, target.drive, 2, true);
    return Succeed(*slot);
  }
  if (target.deleted) {
    // The name is free for a new file only once the old one is gone.
    const auto deleted = DeletedAs(target.drive, target.directories, *target.deleted);
    // Copied because erase invalidates the iterator. The record goes before the delete is tried:
    // if that fails and the entry stays, later calls see the file again.
    const DeletedInName gone = *deleted;
    deletedInName_.erase(deleted);
    if (const drives::DriveStatus status = CarryOut(gone); !status.Ok()) {
      return FailDrive(status, true, Area::kDirectory);
    }
  }
  SystemFile* open = nullptr;
  if (target.entry) {
    // An existing file is cut to nothing, through the open file every
    // handle on it shares, and only once it is held for writing: a file
    // someone else holds open is refused as it is.
    drives::DriveStatus status;
    open = Share(target, true, status);
    if (open == nullptr) return FailDrive(status, true, Area::kDirectory);
    status = open->file->Resize(0);
    if (!status.Ok()) {
      // Gives back the reference Share took, as no handle will hold it.
      Release(open);
      return FailDrive(status, true, Area::kData);
    }
  } else {
    // Only the read-only bit reaches the drive: attributes 21h become 01h, and hidden or system
    // bits are dropped.
    const auto readOnly = static_cast<uint8_t>(attributes & dos::attribute::kReadOnly);
    drives::OpenAnswer created = target.directory->Create(target.name.name, readOnly);
    // A full directory or disk may have the room of files deleted in name
    // only.
    if (!created.file && created.status.error == DosError::kCannotMakeEntry &&
        CarryOutDeletes(target.drive)) {
      // Tried once more, and only if CarryOutDeletes found something to carry out; a second
      // failure is the answer.
      created = target.directory->Create(target.name.name, readOnly);
    }
    if (!created.file) return FailDrive(created.status, true, Area::kDirectory);
    open = Hold(target.drive, std::move(created.file));
  }
  // The handle counts as having written from the start, so closing it syncs the file even if no
  // write follows.
  handles_[*slot] = FileHandle(open, target.drive, 2, true);
  return Succeed(*slot);
}

platform::DosAnswer DosFiles::Open(const char* path, uint8_t access) {
  // Bits 4-6 (sharing) and 7 (inheritance) do not matter to one process.
  const auto mode = static_cast<uint8_t>(access & 0x07);
  // Access 42h leaves mode 2, read and write; 03h is refused before the path is looked at.
  if (mode > 2) return Fail(DosError::kInvalidAccess);
  const std::optional<uint16_t> slot = FreeSlot();
  if (!slot) return Fail(DosError::kTooManyOpenFiles);
  Target target = Resolve(path);
  if (target.error != DosError::kNone || target.fault) {
    return FailDrive({target.error, target.fault}, false, Area::kDirectory);
  }
  if (target.name.status != dos::NameStatus::kOk) {
    // A path ending in a separator answers path not found; one with a wildcard or a malformed last
    // name answers file not found.
    return Fail(target.lastEmpty ? DosError::kPathNotFound : DosError::kFileNotFound);
  }
  if (target.device != names::Device::kNone) return OpenDevice(*slot, target.device, target.drive);
  if (!target.entry) return Fail(DosError::kFileNotFound);
  if (target.entry->IsDirectory()) return Fail(DosError::kAccessDenied);
  if (mode != 0 && target.entry->IsReadOnly()) return Fail(DosError::kAccessDenied);
  drives::DriveStatus status;
  SystemFile* open = Share(target, mode != 0, status);
  if (open == nullptr) return FailDrive(status, false, Area::kDirectory);
  handles_[*slot] = FileHandle(open, target.drive, mode, false);
  return Succeed(*slot);
}

platform::DosAnswer DosFiles::Delete(const char* path) {
  Target target = Resolve(path);
  if (target.error != DosError::kNone || target.fault) {
    return FailDrive({target.error, target.fault}, false, Area::kDirectory);
  }
  if (target.name.status != dos::NameStatus::kOk) {
    return Fail(target.lastEmpty ? DosError::kPathNotFound : DosError::kFileNotFound);
  }
  if (target.device != names::Device::kNone) return Fail(DosError::kAccessDenied);
  if (!target.entry) return Fail(DosError::kFileNotFound);
  if (target.entry->IsDirectory() || target.entry->IsReadOnly()) {
    return Fail(DosError::kAccessDenied);
  }
  bool failed = false;
  if (!PassWriteProtect(target.drive, Area::kDirectory, failed)) {
    if (failed) return FailCritical(CriticalError::kWriteProtect);
    // The handler ignored the fault: the call reports success, but no delete is recorded and the
    // file stays visible.
    return Succeed(0);
  }
  // The drive is told of this process's own open file, if there is one, when it judges whether the
  // delete may go ahead.
  const drives::DriveFile* open = nullptr;
  for (auto& held : files_) {
    if (held->drive == target.drive && held->file->Id() == target.entry->id) {
      open = held->file.get();
    }
  }
  // Deleted in name only: the entry stays on the drive, for a rename onto
  // the name or the process's end.
  if (const drives::DriveStatus may = target.directory->MayDelete(*target.entry, open); !may.Ok()) {
    return FailDrive(may, true, Area::kDirectory);
  }
  // From here DeletedAs matches the entry, which is how Resolve and FindFirst hide it.
  deletedInName_.push_back(DeletedInName{target.drive, target.directories, *target.entry});
  return Succeed(0);
}

platform::DosAnswer DosFiles::Rename(const char* oldPath, const char* newPath) {
  Target from = Resolve(oldPath);
  if (from.error != DosError::kNone || from.fault) {
    return FailDrive({from.error, from.fault}, false, Area::kDirectory);
  }
  // A failure of the new path is held back until the old one has been checked, so a missing source
  // is answered first. Its drive is set even on failure, which lets different drives be told apart
  // before either.
  Target to = Resolve(newPath);
  if (to.drive != from.drive) return Fail(DosError::kNotSameDevice);
  if (from.name.status != dos::NameStatus::kOk) {
    return Fail(from.lastEmpty ? DosError::kPathNotFound : DosError::kFileNotFound);
  }
  if (from.device != names::Device::kNone) return Fail(DosError::kAccessDenied);
  if (!from.entry) return Fail(DosError::kFileNotFound);
  if (from.entry->IsDirectory()) return Fail(DosError::kAccessDenied);
  if (to.error != DosError::kNone || to.fault) {
    return FailDrive({to.error, to.fault}, false, Area::kDirectory);
  }
  if (to.name.status != dos::NameStatus::kOk) return Fail(DosError::kPathNotFound);
  // DOS never replaces a file by renaming another onto it.
  if (to.device != names::Device::kNone || to.entry) return Fail(DosError::kAccessDenied);
  bool failed = false;
  if (!PassWriteProtect(from.drive, Area::kDirectory, failed)) {
    if (failed) return FailCritical(CriticalError::kWriteProtect);
    return Succeed(0);
  }
  if (to.deleted) {
    // The new name is a file deleted in name only: the renamed file takes
    // its place in one step of the drive.
    const drives::ReplaceAnswer replaced =
        from.directory->Replace(*from.entry, *to.directory, *to.deleted);
    // The record is dropped whenever the replaced file is gone, even if the status tells a
    // failure, so no delete stays waiting for a file that no longer exists.
    if (!replaced.replacedStays) {
      deletedInName_.erase(DeletedAs(to.drive, to.directories, *to.deleted));
    }
    if (!replaced.status.Ok()) return FailDrive(replaced.status, true, Area::kDirectory);
    return Succeed(0);
  }
  if (const drives::DriveStatus renamed =
          from.directory->Rename(*from.entry, *to.directory, to.name.name);
      !renamed.Ok()) {
    return FailDrive(renamed, true, Area::kDirectory);
  }
  return Succeed(0);
}

}  // namespace pc
