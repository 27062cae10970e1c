#include "platform/pc/host/host_calls.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace pc::host {

Fd OpenDirectory(const std::string& path) {
  return Fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

Fd OpenDirectoryBelow(int directoryFd, const std::string& name) {
  return Fd(::openat(directoryFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

int OpenFile(int directoryFd, const std::string& name, Fd& file, bool& writable) {
  const int flags = O_NOFOLLOW | O_CLOEXEC;
  writable = true;
  int fd = ::openat(directoryFd, name.c_str(), O_RDWR | flags);
  if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
    writable = false;
    fd = ::openat(directoryFd, name.c_str(), O_RDONLY | flags);
  }
  if (fd < 0) return errno;
  file = Fd(fd);
  return 0;
}

int CreateFile(int directoryFd, const std::string& name, mode_t mode, Fd& file) {
  // O_EXCL: a host entry DOS cannot see (a link, say) is never replaced.
  file = Fd(::openat(directoryFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     mode));
  return file.Valid() ? 0 : errno;
}

int StatFile(int fd, struct stat& info) {
  return ::fstat(fd, &info) == 0 ? 0 : errno;
}

std::vector<std::string> ListNames(int directoryFd) {
  std::vector<std::string> names;
  const int listFd = ::openat(directoryFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return names;
  DIR* directory = ::fdopendir(listFd);
  if (directory == nullptr) {
    ::close(listFd);
    return names;
  }
  while (const dirent* item = ::readdir(directory)) {
    const std::string_view name(item->d_name);
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  ::closedir(directory);
  return names;
}

int StatEntry(int directoryFd, const std::string& name, struct stat& info) {
  return ::fstatat(directoryFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

int Unlink(int directoryFd, const std::string& name) {
  return ::unlinkat(directoryFd, name.c_str(), 0) == 0 ? 0 : errno;
}

int RenameNoReplace(int fromDirectory, const std::string& from, int toDirectory,
                    const std::string& to) {
  if (::renameat2(fromDirectory, from.c_str(), toDirectory, to.c_str(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // File systems without the flag: a hard link cannot replace either.
  if (::linkat(fromDirectory, from.c_str(), toDirectory, to.c_str(), 0) != 0) return errno;
  if (::unlinkat(fromDirectory, from.c_str(), 0) != 0) return errno;
  return 0;
}

int SyncDirectory(int directoryFd) {
  return ::fsync(directoryFd) == 0 ? 0 : errno;
}

}  // namespace pc::host
