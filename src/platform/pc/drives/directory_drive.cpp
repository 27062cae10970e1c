#include "platform/pc/drives/directory_drive.h"

#include <memory>
#include <utility>

#include "platform/pc/drives/directory_file.h"
#include "platform/pc/drives/directory_listing.h"
#include "platform/pc/drives/directory_names.h"
#include "platform/pc/drives/directory_replace.h"
#include "platform/pc/host/host_calls.h"
#include "platform/pc/host/host_errors.h"

namespace pc::drives {

using platform::DosError;

// One host directory of the drive, with the host names of the entries it
// answered, for the calls that act on them.
class HostDirectoryOfDrive final : public Directory {
 public:
  HostDirectoryOfDrive(DirectoryDrive& drive, HostDirectory directory)
      : drive_(drive), directory_(std::move(directory)) {}

  std::vector<DirectoryEntry> List() override {
    std::vector<DirectoryEntry> entries;
    seen_ = ListDirectory(directory_.fd.Get(), nullptr, FirstRead());
    for (const HostEntry& entry : seen_) entries.push_back(entry.AsDos());
    return entries;
  }

  std::optional<DirectoryEntry> Find(const dos::DosName& name) override {
    std::optional<HostEntry> entry = FindEntry(directory_.fd.Get(), name, FirstRead());
    if (!entry) return std::nullopt;
    seen_.push_back(std::move(*entry));
    return seen_.back().AsDos();
  }

  OpenAnswer Open(const DirectoryEntry& entry) override { return OpenEntry(entry, true); }

  OpenAnswer OpenForReading(const DirectoryEntry& entry) override {
    return OpenEntry(entry, false);
  }

  OpenAnswer Create(const dos::DosName& name, uint8_t attributes) override {
    std::vector<std::string> hostNames;
    ListDirectory(directory_.fd.Get(), &hostNames, FirstRead());
    const std::string spelling =
        HostSpelling(name, CreatedNameCase(hostNames, directory_.hostName));
    const bool readOnly = (attributes & dos::attribute::kReadOnly) != 0;
    // Owner-only while the program runs, since the file may come to hold
    // the data of a file others may not read; locked before its name
    // appears: nobody else can take the new file first, and a create that
    // cannot lock it leaves no file behind.
    Fd fd;
    if (const int error =
            host::CreateLockedFile(directory_.fd.Get(), spelling, readOnly ? 0400 : 0600, fd);
        error != 0) {
      return OpenAnswer{DriveStatus::Refused(DosErrorOfErrno(error)), nullptr};
    }
    struct stat info {};
    host::StatFile(fd.Get(), info);
    drive_.Created(fd.Get(), info, readOnly ? 0444 : 0666);
    OpenAnswer answer = Opened(std::move(fd), true, info, spelling);
    // A new entry that may not be on the disk is no file the program can
    // rely on: the open file goes, the entry stays as the host left it.
    if (const DriveStatus synced = SyncDirectory(directory_); !synced.Ok()) {
      return OpenAnswer{synced, nullptr};
    }
    return answer;
  }

  DriveStatus Delete(const DirectoryEntry& entry, const DriveFile* open) override {
    const HostEntry* seen = Seen(entry);
    if (seen == nullptr) return DriveStatus::Refused(DosError::kFileNotFound);
    const uint64_t size =
        open != nullptr ? open->Size() : static_cast<uint64_t>(seen->info.st_size);
    Fd guard;
    if (const DriveStatus held = HoldAgainstOthers(*seen, guard); !held.Ok()) return held;
    if (const int error = host::Unlink(directory_.fd.Get(), seen->hostName); error != 0) {
      return DriveStatus::Refused(DosErrorOfErrno(error));
    }
    drive_.GiveBack(size);
    return SyncDirectory(directory_);
  }

  DriveStatus MayDelete(const DirectoryEntry& entry, const DriveFile*) override {
    const HostEntry* seen = Seen(entry);
    if (seen == nullptr) return DriveStatus::Refused(DosError::kFileNotFound);
    Fd guard;
    return HoldAgainstOthers(*seen, guard);
  }

  // One rename of the host over the replaced file: at every instant the
  // replaced file's name is on the old file or on the new one, whole. The
  // new file takes the old one's name as the host spells it, and its mode,
  // owner and extended attributes first.
  ReplaceAnswer Replace(const DirectoryEntry& entry, Directory& to,
                        const DirectoryEntry& replaced) override {
    auto& target = static_cast<HostDirectoryOfDrive&>(to);
    const HostEntry* seen = Seen(entry);
    const HostEntry* old = target.Seen(replaced);
    if (seen == nullptr || old == nullptr) {
      return ReplaceAnswer{DriveStatus::Refused(DosError::kFileNotFound), true};
    }
    Fd guard;
    if (const DriveStatus held = HoldAgainstOthers(*seen, guard); !held.Ok()) {
      return ReplaceAnswer{held, true};
    }
    Fd oldFile;
    Fd newFile;
    if (host::OpenFileForReading(target.directory_.fd.Get(), old->hostName, oldFile) == 0 &&
        host::OpenFileForReading(directory_.fd.Get(), seen->hostName, newFile) == 0) {
      TakeOverAttributes(oldFile.Get(), newFile.Get());
      drive_.Replaced(entry.id);
    }
    if (const int error = RenameOver(directory_.fd.Get(), seen->hostName,
                                     target.directory_.fd.Get(), old->hostName);
        error != 0) {
      return ReplaceAnswer{DriveStatus::Refused(DosErrorOfErrno(error)), true};
    }
    drive_.GiveBack(static_cast<uint64_t>(old->info.st_size));
    const DriveStatus synced = SyncDirectory(target.directory_);
    if (directory_.hostPath == target.directory_.hostPath) return ReplaceAnswer{synced, false};
    const DriveStatus left = SyncDirectory(directory_);
    return ReplaceAnswer{synced.Ok() ? left : synced, false};
  }

  DriveStatus Rename(const DirectoryEntry& entry, Directory& to,
                     const dos::DosName& newName) override {
    const HostEntry* seen = Seen(entry);
    if (seen == nullptr) return DriveStatus::Refused(DosError::kFileNotFound);
    Fd guard;
    if (const DriveStatus held = HoldAgainstOthers(*seen, guard); !held.Ok()) return held;
    // The kernel renames within one drive only.
    auto& targetDirectory = static_cast<HostDirectoryOfDrive&>(to);
    HostDirectory& target = targetDirectory.directory_;
    std::vector<std::string> hostNames;
    ListDirectory(target.fd.Get(), &hostNames, targetDirectory.FirstRead());
    const std::string spelling =
        HostSpelling(newName, RenamedNameCase(seen->hostName, hostNames, target.hostName));
    if (const int error =
            host::RenameNoReplace(directory_.fd.Get(), seen->hostName, target.fd.Get(), spelling);
        error != 0) {
      return DriveStatus::Refused(DosErrorOfErrno(error));
    }
    const DriveStatus synced = SyncDirectory(target);
    if (directory_.hostPath == target.hostPath) return synced;
    const DriveStatus left = SyncDirectory(directory_);
    return synced.Ok() ? left : synced;
  }

 private:
  // Whether this is the first listing of the directory's descriptor, which
  // the walk opened and nothing has read: it need not be set back to the
  // start. (The calls that act on entries leave the read position alone.)
  bool FirstRead() { return std::exchange(unread_, false); }

  const HostEntry* Seen(const DirectoryEntry& entry) const {
    for (const HostEntry& seen : seen_) {
      if (seen.dosName == entry.name) return &seen;
    }
    return nullptr;
  }

  // A file someone else holds open keeps its entry, as DOS with file
  // sharing keeps a file open elsewhere from being deleted or renamed. The
  // drive's own open file on it, if any, asks past its own lock; otherwise
  // guard opens the file and takes a shared lock, which keeps writers out
  // until the caller has made its change, and asks past that. A file that
  // cannot be opened to ask goes as the host lets it.
  DriveStatus HoldAgainstOthers(const HostEntry& seen, Fd& guard) {
    const FileId id = seen.AsDos().id;
    int fd = -1;
    for (const DirectoryFile* open : drive_.openFiles_) {
      if (open->Id() == id) fd = open->Descriptor();
    }
    if (fd < 0) {
      if (host::OpenFileForReading(directory_.fd.Get(), seen.hostName, guard) != 0) {
        return DriveStatus::Done();
      }
      fd = guard.Get();
      if (host::LockOpenFile(fd, false) != 0) {
        return DriveStatus::Refused(DosError::kSharingViolation);
      }
    }
    if (host::OthersHoldLock(fd) != 0) return DriveStatus::Refused(DosError::kSharingViolation);
    return DriveStatus::Done();
  }

  // A host file opened for writing (where the host allows it) or for
  // reading, locked as a DOS open without sharing bits holds its file: a
  // reader keeps writers out, a writer everyone.
  OpenAnswer OpenEntry(const DirectoryEntry& entry, bool forWriting) {
    const HostEntry* seen = Seen(entry);
    if (seen == nullptr) return OpenAnswer{DriveStatus::Refused(DosError::kFileNotFound), nullptr};
    Fd fd;
    bool writable = false;
    const int opened = forWriting
                           ? host::OpenFile(directory_.fd.Get(), seen->hostName, fd, writable)
                           : host::OpenFileForReading(directory_.fd.Get(), seen->hostName, fd);
    if (opened != 0) return OpenAnswer{DriveStatus::Refused(DosErrorOfErrno(opened)), nullptr};
    struct stat info {};
    if (host::StatFile(fd.Get(), info) != 0 || !S_ISREG(info.st_mode)) {
      return OpenAnswer{DriveStatus::Refused(DosError::kAccessDenied), nullptr};
    }
    if (const int error = host::LockOpenFile(fd.Get(), writable); error != 0) {
      return OpenAnswer{DriveStatus::Refused(DosErrorOfErrno(error)), nullptr};
    }
    return Opened(std::move(fd), writable, info, seen->hostName);
  }

  OpenAnswer Opened(Fd fd, bool writable, const struct stat& info, const std::string& hostName) {
    const FileId id{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
    return OpenAnswer{DriveStatus::Done(),
                      std::make_unique<DirectoryFile>(
                          std::move(fd), writable, static_cast<uint64_t>(info.st_size),
                          directory_.hostPath + "/" + hostName, id, drive_.freeBytes_,
                          drive_.openFiles_, drive_.observer_)};
  }

  // A directory whose change the host cannot make durable is a write fault
  // on the disk; the change itself stays as the host made it.
  DriveStatus SyncDirectory(const HostDirectory& directory) {
    if (host::Sync(directory.fd.Get(), host::SyncTarget::kDirectory) != 0) {
      return DriveStatus::Faulted(platform::CriticalError::kWriteFault);
    }
    drive_.Synced(SyncKind::kDirectory, directory.hostPath);
    return DriveStatus::Done();
  }

  DirectoryDrive& drive_;
  HostDirectory directory_;
  std::vector<HostEntry> seen_;
  bool unread_ = true;
};

DirectoryDrive::DirectoryDrive(std::string hostRoot, std::optional<uint64_t> freeBytes,
                               bool writeProtected, SyncObserver* observer)
    : hostRoot_(std::move(hostRoot)),
      root_(host::OpenDirectory(hostRoot_)),
      freeBytes_(freeBytes),
      writeProtected_(writeProtected),
      observer_(observer),
      umask_(CurrentUmask()) {}

DirectoryAnswer DirectoryDrive::OpenDirectory(const std::vector<dos::DosName>& path) {
  // A root that could not be opened (gone for a while, say) is tried again.
  if (!root_.Valid()) root_ = host::OpenDirectory(hostRoot_);
  if (!root_.Valid())
    return DirectoryAnswer{DriveStatus::Refused(DosError::kPathNotFound), nullptr};
  HostDirectory directory = OpenHostDirectory(root_.Get(), hostRoot_, path);
  if (!directory.found) {
    return DirectoryAnswer{DriveStatus::Refused(DosError::kPathNotFound), nullptr};
  }
  return DirectoryAnswer{DriveStatus::Done(),
                         std::make_unique<HostDirectoryOfDrive>(*this, std::move(directory))};
}

void DirectoryDrive::GiveBack(uint64_t bytes) {
  if (freeBytes_) *freeBytes_ += bytes;
}

void DirectoryDrive::Created(int fd, const struct stat& info, mode_t mode) {
  CreatedFile created;
  if (ReopenForReading(fd, created.file) != 0) return;
  created.id = FileId{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
  created.mode = mode & ~umask_;
  created_.push_back(std::move(created));
}

void DirectoryDrive::Replaced(const FileId& id) {
  std::erase_if(created_, [&id](const CreatedFile& created) { return created.id == id; });
}

void DirectoryDrive::ProgramEnded() {
  for (const CreatedFile& created : created_) SetMode(created.file.Get(), created.mode);
  created_.clear();
}

void DirectoryDrive::Synced(SyncKind kind, const std::string& hostPath) {
  if (observer_ != nullptr) observer_->Synced(kind, hostPath);
}

}  // namespace pc::drives
