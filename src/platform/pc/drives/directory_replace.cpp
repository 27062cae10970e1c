#include "platform/pc/drives/directory_replace.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace pc::drives {
namespace {

constexpr char kAccessAcl[] = "system.posix_acl_access";

bool IsUserAttribute(const char* name) {
  return std::strncmp(name, "user.", 5) == 0;
}

// The names of the file's extended attributes; none where the file system
// has none.
std::vector<std::string> AttributeNames(int fd) {
  std::vector<std::string> names;
  const ssize_t size = ::flistxattr(fd, nullptr, 0);
  if (size <= 0) return names;
  std::vector<char> list(static_cast<size_t>(size));
  const ssize_t got = ::flistxattr(fd, list.data(), list.size());
  for (ssize_t at = 0; at < got;) {
    names.emplace_back(list.data() + at);
    at += static_cast<ssize_t>(names.back().size()) + 1;
  }
  return names;
}

void CopyAttribute(int from, int to, const std::string& name) {
  const ssize_t size = ::fgetxattr(from, name.c_str(), nullptr, 0);
  if (size < 0) return;
  std::vector<char> value(static_cast<size_t>(size));
  const ssize_t got = ::fgetxattr(from, name.c_str(), value.data(), value.size());
  if (got < 0) return;
  ::fsetxattr(to, name.c_str(), value.data(), static_cast<size_t>(got), 0);
}

}  // namespace

int RenameOver(int fromDirectory, const std::string& from, int toDirectory, const std::string& to) {
  return ::renameat(fromDirectory, from.c_str(), toDirectory, to.c_str()) == 0 ? 0 : errno;
}

void TakeOverAttributes(int replaced, int fd) {
  struct stat old {};
  struct stat now {};
  if (::fstat(replaced, &old) != 0 || ::fstat(fd, &now) != 0) return;
  // The owner first: a change of owner or group may clear the mode's
  // set-user-ID and set-group-ID bits, which the mode then sets.
  // Either may be refused (only the superuser gives a file away, a user
  // gives it only a group of theirs); what the file then has is read back.
  const bool ownerSet =
      old.st_uid == now.st_uid || ::fchown(fd, old.st_uid, static_cast<gid_t>(-1)) == 0;
  const bool groupSet =
      old.st_gid == now.st_gid || ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
  const bool read = ::fstat(fd, &now) == 0;
  const bool ownerKept = ownerSet && read && now.st_uid == old.st_uid;
  const bool groupKept = groupSet && read && now.st_gid == old.st_gid;
  // An ACL the new file took from its directory's default ACL goes: the
  // file has the old file's ACL or none.
  ::fremovexattr(fd, kAccessAcl);
  for (const std::string& name : AttributeNames(replaced)) {
    if (IsUserAttribute(name.c_str()) || (groupKept && name == kAccessAcl)) {
      CopyAttribute(replaced, fd, name);
    }
  }
  mode_t mode = old.st_mode & 07777;
  if (!groupKept) mode &= ~static_cast<mode_t>(S_IRWXG | S_ISGID);
  // A set-user-ID bit is never given to a file of another owner.
  if (!ownerKept) mode &= ~static_cast<mode_t>(S_ISUID);
  ::fchmod(fd, mode);
}

int ReopenForReading(int fd, Fd& file) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  file = Fd(::open(self.c_str(), O_RDONLY | O_CLOEXEC));
  return file.Valid() ? 0 : errno;
}

int SetMode(int fd, mode_t mode) {
  return ::fchmod(fd, mode) == 0 ? 0 : errno;
}

mode_t CurrentUmask() {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

}  // namespace pc::drives
