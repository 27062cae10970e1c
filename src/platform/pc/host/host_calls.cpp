#include "platform/pc/host/host_calls.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <utility>

namespace pc::host {

namespace {

// Where the drive roots opened so far resolve to.
std::mutex rootsMutex;
std::set<std::string> roots;

// Whether path is root or lies below it (both resolved host paths).
bool Below(const std::string& path, const std::string& root) {
  if (root == "/") return true;
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          path[root.size()] == '/');
}

}  // namespace

Fd OpenDirectory(const std::string& path) {
  Fd root(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (root.Valid()) {
    if (std::string resolved = RealPath(root.Get()); !resolved.empty()) {
      const std::lock_guard<std::mutex> lock(rootsMutex);
      roots.insert(std::move(resolved));
    }
  }
  return root;
}

bool LeadsInside(int directoryFd, const std::string& resolved) {
  const std::string directory = RealPath(directoryFd);
  if (directory.empty() || resolved.empty()) return false;
  const std::lock_guard<std::mutex> lock(rootsMutex);
  const std::string* innermost = nullptr;
  for (const std::string& root : roots) {
    if (Below(directory, root) && (innermost == nullptr || root.size() > innermost->size())) {
      innermost = &root;
    }
  }
  return innermost != nullptr && Below(resolved, *innermost);
}

Fd OpenDirectoryBelow(int directoryFd, const std::string& name) {
  return Fd(::openat(directoryFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

Fd OpenDirectoryThroughLink(int directoryFd, const std::string& name) {
  return Fd(::openat(directoryFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

std::string RealPath(int fd) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  char path[4096];
  const ssize_t length = ::readlink(self.c_str(), path, sizeof path);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof path) return std::string();
  return std::string(path, static_cast<size_t>(length));
}

namespace {

// openat of a regular file, never through a link; a name that is a symbolic
// link is followed when it leads to a regular file inside the drive. What
// it leads to is looked at before it is opened (a path-only descriptor,
// which opens nothing), then opened again through that descriptor, so that
// the file checked is the file opened and no device is ever opened.
int OpenFollowingInside(int directoryFd, const std::string& name, int flags) {
  const int fd = ::openat(directoryFd, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0 || errno != ELOOP) return fd;
  const Fd target(::openat(directoryFd, name.c_str(), O_PATH | O_CLOEXEC));
  if (!target.Valid()) return -1;
  struct stat info {};
  if (::fstat(target.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      !LeadsInside(directoryFd, RealPath(target.Get()))) {
    errno = ELOOP;
    return -1;
  }
  const std::string self = "/proc/self/fd/" + std::to_string(target.Get());
  return ::open(self.c_str(), flags | O_CLOEXEC);
}

}  // namespace

int OpenFile(int directoryFd, const std::string& name, Fd& file, bool& writable) {
  writable = true;
  int fd = OpenFollowingInside(directoryFd, name, O_RDWR);
  if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
    writable = false;
    fd = OpenFollowingInside(directoryFd, name, O_RDONLY);
  }
  if (fd < 0) return errno;
  file = Fd(fd);
  return 0;
}

int OpenFileForReading(int directoryFd, const std::string& name, Fd& file) {
  file = Fd(OpenFollowingInside(directoryFd, name, O_RDONLY));
  return file.Valid() ? 0 : errno;
}

int ReopenForWriting(int fd, Fd& file) {
  // The descriptor's entry in /proc names the open file itself, not a path
  // that could now lead elsewhere; the host checks the permissions afresh.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  file = Fd(::open(self.c_str(), O_RDWR | O_CLOEXEC));
  return file.Valid() ? 0 : errno;
}

int CreateFile(int directoryFd, const std::string& name, mode_t mode, Fd& file) {
  // O_EXCL: a host entry DOS cannot see (a link, say) is never replaced.
  file = Fd(::openat(directoryFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     mode));
  return file.Valid() ? 0 : errno;
}

namespace {

// Answers EOPNOTSUPP when the file system cannot make a file without a name.
int CreateNameless(int directoryFd, const std::string& name, mode_t mode, Fd& file) {
  Fd made(::openat(directoryFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
  if (!made.Valid()) {
    return errno == EISDIR || errno == EINVAL || errno == EOPNOTSUPP ? EOPNOTSUPP : errno;
  }
  // Nobody else can reach a file without a name, so this lock comes first.
  if (const int error = LockOpenFile(made.Get(), true); error != 0) return error;
  // Linking never replaces an entry. (The descriptor's entry in /proc goes
  // on showing the file as a deleted one without a name.)
  const std::string self = "/proc/self/fd/" + std::to_string(made.Get());
  if (::linkat(AT_FDCWD, self.c_str(), directoryFd, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    return errno == EEXIST ? EEXIST : EOPNOTSUPP;
  }
  file = std::move(made);
  return 0;
}

// A name DOS never sees (it starts with a dot) and no other process picks.
std::string HiddenName(const std::string& name, unsigned attempt) {
  return "." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(attempt);
}

}  // namespace

int CreateLockedFile(int directoryFd, const std::string& name, mode_t mode, Fd& file) {
  const int error = CreateNameless(directoryFd, name, mode, file);
  return error == EOPNOTSUPP ? CreateLockedFileHidden(directoryFd, name, mode, file) : error;
}

int CreateLockedFileHidden(int directoryFd, const std::string& name, mode_t mode, Fd& file) {
  Fd made;
  std::string hidden;
  for (unsigned attempt = 0;; ++attempt) {
    hidden = HiddenName(name, attempt);
    const int error = CreateFile(directoryFd, hidden, mode, made);
    if (error == 0) break;
    if (error != EEXIST || attempt == 15) return error;
  }
  // Nobody else opens the hidden name, so this lock comes first.
  int error = LockOpenFile(made.Get(), true);
  if (error == 0) error = RenameNoReplace(directoryFd, hidden, directoryFd, name);
  if (error != 0) {
    Unlink(directoryFd, hidden);
    return error;
  }
  file = std::move(made);
  return 0;
}

int StatFile(int fd, struct stat& info) {
  return ::fstat(fd, &info) == 0 ? 0 : errno;
}

namespace {

int SetOpenFileLock(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // to the end, however far the file grows
  int result = 0;
  do {
    result = ::fcntl(fd, F_OFD_SETLK, &lock);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : errno;
}

}  // namespace

int LockOpenFile(int fd, bool exclusive) {
  const int error = SetOpenFileLock(fd, exclusive ? F_WRLCK : F_RDLCK);
  if (error == EAGAIN || error == EACCES) return EWOULDBLOCK;
  return 0;
}

void UnlockOpenFile(int fd) {
  SetOpenFileLock(fd, F_UNLCK);
}

int OthersHoldLock(int fd) {
  // Asks whether an exclusive lock on the whole file could be placed: every
  // lock of another open file stands in its way, fd's own never do.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_GETLK, &lock) != 0) return 0;
  return lock.l_type == F_UNLCK ? 0 : EWOULDBLOCK;
}

std::vector<std::string> ListNames(int directoryFd, std::vector<unsigned char>* types,
                                   bool unread) {
  std::vector<std::string> names;
  // Read straight from the directory's own descriptor, from its start: the
  // host gives the entries as they are now, with no stream to set up (an
  // open, a stat and two fcntl calls each time) and no buffer to allocate.
  // A descriptor that cannot be set back is read through one of its own.
  Fd own;
  int listFd = directoryFd;
  if (!unread && ::lseek(directoryFd, 0, SEEK_SET) != 0) {
    own = Fd(::openat(directoryFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!own.Valid()) return names;
    listFd = own.Get();
  }
  alignas(dirent64) char buffer[8192];
  for (;;) {
    const ssize_t got = ::getdents64(listFd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* item = reinterpret_cast<const dirent64*>(buffer + at);
      at += item->d_reclen;
      const std::string_view name(item->d_name);
      if (name == "." || name == "..") continue;
      names.emplace_back(name);
      if (types != nullptr) types->push_back(item->d_type);
    }
  }
  return names;
}

int StatEntry(int directoryFd, const std::string& name, struct stat& info) {
  return ::fstatat(directoryFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

std::string ResolvedPath(int directoryFd, const std::string& name) {
  const Fd target(::openat(directoryFd, name.c_str(), O_PATH | O_CLOEXEC));
  return target.Valid() ? RealPath(target.Get()) : std::string();
}

int StatThroughLink(int directoryFd, const std::string& name, struct stat& info) {
  return ::fstatat(directoryFd, name.c_str(), &info, 0) == 0 ? 0 : errno;
}

int ReadAt(int fd, uint64_t offset, void* data, size_t count) {
  auto* bytes = static_cast<uint8_t*>(data);
  size_t done = 0;
  while (done < count) {
    const ssize_t got = ::pread(fd, bytes + done, count - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return ENODATA;
    done += static_cast<size_t>(got);
  }
  return 0;
}

int WriteAt(int fd, uint64_t offset, const void* data, size_t count) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  size_t done = 0;
  while (done < count) {
    const ssize_t put = ::pwrite(fd, bytes + done, count - done, static_cast<off_t>(offset + done));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    if (put == 0) return ENOSPC;
    done += static_cast<size_t>(put);
  }
  return 0;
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

namespace {

std::mutex syncFaultMutex;
SyncFaultHook syncFaultHook;

}  // namespace

void SetSyncFaultHook(SyncFaultHook hook) {
  const std::lock_guard<std::mutex> lock(syncFaultMutex);
  syncFaultHook = std::move(hook);
}

int Sync(int fd, SyncTarget target) {
  {
    const std::lock_guard<std::mutex> lock(syncFaultMutex);
    if (syncFaultHook) {
      if (const int error = syncFaultHook(target); error != 0) return error;
    }
  }
  const int result = target == SyncTarget::kFileData ? ::fdatasync(fd) : ::fsync(fd);
  return result == 0 ? 0 : errno;
}

}  // namespace pc::host
