// A host directory as DOS sees it: the entries whose names are valid 8.3
// names, and walking a DOS path down from a drive's root without ever
// leaving it. Every step opens the next directory relative to the one before
// without following links. A symbolic link that leads to a file or a
// directory inside the drive's tree is seen as what it leads to (opening
// it, or walking into it, checks again on what was opened, so a link changed
// meanwhile cannot lead out); deleting or renaming it acts on the link
// itself, as rm and mv do. Every other link is invisible to DOS, so no path
// reaches outside the drive's directory.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/pc/drives/directory_names.h"
#include "platform/pc/drives/drive.h"
#include "platform/pc/host/fd.h"

namespace pc::drives {

// One entry of a host directory that DOS can see: a regular file or a
// directory whose name is a valid 8.3 name.
struct HostEntry {
  std::string hostName;
  dos::DosName dosName;
  struct stat info {};  // of what a link leads to, for a link
  bool throughLink = false;

  bool IsDirectory() const { return S_ISDIR(info.st_mode); }
  // DOS's read-only attribute is the owner-write permission bit.
  bool IsReadOnly() const { return (info.st_mode & S_IWUSR) == 0; }
  // The entry as find first shows it: a file has the archive bit, and the
  // host has no hidden, system or volume-label entries.
  DirectoryEntry AsDos() const;
};

// The entries DOS sees in a directory, sorted by DOS name. When several host
// names give one DOS name (hroute.sys and HROUTE.SYS), DOS sees none of
// them: whichever it took, a delete and a rename could meet the other, and
// which of two files is the route file is the user's to say.
// allHostNames, when given, receives every host name in the directory,
// visible or not (a name DOS creates must not collide with any of them).
// unread: directoryFd was just opened and never read (see host::ListNames).
std::vector<HostEntry> ListDirectory(int directoryFd,
                                     std::vector<std::string>* allHostNames = nullptr,
                                     bool unread = false);

// The entry DOS sees under name, if any.
std::optional<HostEntry> FindEntry(int directoryFd, const dos::DosName& name, bool unread = false);

// A directory of a drive reached from its root.
struct HostDirectory {
  bool found = false;  // false when a directory on the way does not exist
  Fd fd;
  std::string hostPath;  // for the record of syncs
  std::string hostName;  // its own host name; empty for the root
};

// Opens the directory that the DOS directories name below the drive's root.
HostDirectory OpenHostDirectory(int rootFd, const std::string& rootPath,
                                const std::vector<dos::DosName>& directories);

}  // namespace pc::drives
