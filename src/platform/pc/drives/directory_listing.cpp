#include "platform/pc/host/host_paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace pc {

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

std::vector<HostEntry> ListDirectory(int directoryFd, std::vector<std::string>* allHostNames) {
  std::vector<HostEntry> entries;
  const int listFd = ::openat(directoryFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return entries;
  DIR* directory = ::fdopendir(listFd);
  if (directory == nullptr) {
    ::close(listFd);
    return entries;
  }
  while (const dirent* item = ::readdir(directory)) {
    const std::string_view hostName(item->d_name);
    if (hostName == "." || hostName == "..") continue;
    if (allHostNames != nullptr) allHostNames->emplace_back(hostName);
    const std::optional<names::DosName> dosName = names::DosNameOfHostEntry(hostName);
    if (!dosName) continue;
    HostEntry entry;
    if (::fstatat(directoryFd, item->d_name, &entry.info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // Links, pipes, sockets and device nodes are no DOS files.
    if (!S_ISREG(entry.info.st_mode) && !S_ISDIR(entry.info.st_mode)) continue;
    entry.hostName = std::string(hostName);
    entry.dosName = *dosName;
    entries.push_back(std::move(entry));
  }
  ::closedir(directory);
  std::sort(entries.begin(), entries.end(), [](const HostEntry& a, const HostEntry& b) {
    if (a.dosName.fcb != b.dosName.fcb) return a.dosName.fcb < b.dosName.fcb;
    return a.hostName < b.hostName;
  });
  entries.erase(
      std::unique(entries.begin(), entries.end(),
                  [](const HostEntry& a, const HostEntry& b) { return a.dosName == b.dosName; }),
      entries.end());
  return entries;
}

std::optional<HostEntry> FindEntry(int directoryFd, const names::DosName& name) {
  for (HostEntry& entry : ListDirectory(directoryFd)) {
    if (entry.dosName == name) return std::move(entry);
  }
  return std::nullopt;
}

HostDirectory OpenDirectory(int rootFd, const std::string& rootPath,
                            const std::vector<names::DosName>& directories) {
  HostDirectory result;
  result.fd = Fd(::openat(rootFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  result.hostPath = rootPath;
  if (!result.fd.Valid()) {
    result.error = 3;
    return result;
  }
  for (const names::DosName& name : directories) {
    const std::optional<HostEntry> entry = FindEntry(result.fd.Get(), name);
    if (!entry || !entry->IsDirectory()) {
      result.error = 3;
      return result;
    }
    Fd next(::openat(result.fd.Get(), entry->hostName.c_str(),
                     O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.Valid()) {
      result.error = 3;
      return result;
    }
    result.fd = std::move(next);
    result.hostPath += "/" + entry->hostName;
    result.hostName = entry->hostName;
  }
  return result;
}

uint16_t DosErrorOfErrno(int error) {
  switch (error) {
    case ENOENT:
      return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EBADF:
      return 6;
    case ENOMEM:
      return 8;
    case EXDEV:
      return 17;
    default:
      // EACCES, EPERM, EROFS, EEXIST, EISDIR, ETXTBSY and whatever else
      // refuses the call: DOS's "access denied".
      return 5;
  }
}

}  // namespace pc
