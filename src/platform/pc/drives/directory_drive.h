// A drive that is a host directory: DOS sees the entries whose names are
// valid 8.3 names (see directory_listing.h), in any letter case. A file DOS
// creates (3Ch, the new name of 56h) gets the letter case of its tree: a new
// file the case most entries of its directory are written in, a renamed file
// the case of its old name. A file renamed onto a file the kernel deleted in
// name only takes that file's host name as it is spelt: hroute.sys,
// HROUTE.SYS or HRoute.Sys is replaced under the same spelling.
//
// Modes and owners: a file DOS creates is its owner's alone while the
// program runs (mode 0600, 0400 read-only), and gets the mode the process's
// umask gives when the program ends; a file renamed onto a file the kernel
// deleted in name only takes that file's place, mode, owner, group and
// extended attributes in one host rename (see directory_replace.h). A file
// left by a process killed on the way stays its owner's alone.
//
// Free space is the host's, or a count the drive keeps when it is given one
// (a model of a smaller disk). Creating, deleting and renaming sync the
// directories they change before they answer; a directory the host cannot
// sync keeps the change the host already made, and the call meets a write
// fault.
//
// Other processes: each open file holds a host open-file lock for as long as
// the kernel holds it open, shared for a file opened for reading, exclusive
// for one opened for writing or created (locked before its name appears).
// A file someone else holds with a lock that conflicts is refused as DOS
// refuses a sharing violation, and so is deleting or renaming a file
// someone else holds with a lock of either kind; the drive's own locks
// never count against its own calls.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/pc/drives/directory_file.h"
#include "platform/pc/drives/drive.h"
#include "platform/pc/host/fd.h"

namespace pc::drives {

class DirectoryDrive final : public Drive {
 public:
  // observer, when set, is told of each sync.
  DirectoryDrive(std::string hostRoot, std::optional<uint64_t> freeBytes, bool writeProtected,
                 SyncObserver* observer);

  DirectoryAnswer OpenDirectory(const std::vector<dos::DosName>& path) override;
  bool WriteProtected() const override { return writeProtected_; }
  std::optional<uint64_t> FreeBytes() const override { return freeBytes_; }
  void ProgramEnded() override;

 private:
  friend class HostDirectoryOfDrive;

  // A file the drive created, held open (without a lock) until the program
  // ends, when it gets its mode.
  struct CreatedFile {
    Fd file;
    FileId id;
    mode_t mode = 0;
  };

  void GiveBack(uint64_t bytes);
  // The file created as fd, which is to have mode (before the umask) at
  // the end.
  void Created(int fd, const struct stat& info, mode_t mode);
  // The created file id has taken another file's mode instead.
  void Replaced(const FileId& id);
  void Synced(SyncKind kind, const std::string& hostPath);

  std::string hostRoot_;
  Fd root_;
  std::optional<uint64_t> freeBytes_;
  OpenFiles openFiles_;
  bool writeProtected_ = false;
  SyncObserver* observer_ = nullptr;
  mode_t umask_ = 0;
  std::vector<CreatedFile> created_;
};

}  // namespace pc::drives
