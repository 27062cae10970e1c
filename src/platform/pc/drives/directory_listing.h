// The host side of DOS paths: drive directories, the entries of a host
// directory as DOS sees them, and walking a DOS path down from a drive's
// root without ever leaving it. Every step opens the next directory relative
// to the one before with O_NOFOLLOW, and symbolic links are invisible to
// DOS, so no path reaches outside the drive's directory.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/pc/kernel/dos_names.h"

namespace pc {

// An owned host file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// One entry of a host directory that DOS can see: a regular file or a
// directory whose name is a valid 8.3 name.
struct HostEntry {
  std::string hostName;
  names::DosName dosName;
  struct stat info {};

  bool IsDirectory() const { return S_ISDIR(info.st_mode); }
  // DOS's read-only attribute is the owner-write permission bit.
  bool IsReadOnly() const { return (info.st_mode & S_IWUSR) == 0; }
};

// The entries DOS sees in a directory, sorted by DOS name. When several host
// names give one DOS name, DOS sees the one that sorts first byte by byte.
// allHostNames, when given, receives every host name in the directory,
// visible or not (a name DOS creates must not collide with any of them).
std::vector<HostEntry> ListDirectory(int directoryFd,
                                     std::vector<std::string>* allHostNames = nullptr);

// The entry DOS sees under name, if any.
std::optional<HostEntry> FindEntry(int directoryFd, const names::DosName& name);

// A directory of a drive reached from its root.
struct HostDirectory {
  uint16_t error = 0;  // 0, or 3 when a directory on the way does not exist
  Fd fd;
  std::string hostPath;  // for the record of durability calls
  std::string hostName;  // its own host name; empty for the root
};

// Opens the directory that the DOS directories name below the drive's root.
HostDirectory OpenDirectory(int rootFd, const std::string& rootPath,
                            const std::vector<names::DosName>& directories);

// The DOS error code for a failed host call's errno (disk full and I/O
// errors are handled by the callers before they get here).
uint16_t DosErrorOfErrno(int error);

}  // namespace pc
