// The emulated DOS file functions that take paths: 3Ch, 3Dh, 41h and 56h.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/pc/kernel/dos_files.h"
#include "platform/pc/machine/machine.h"

namespace pc {
namespace {

// Renames without ever replacing an existing entry.
int RenameNoReplace(int fromDirectory, const char* from, int toDirectory, const char* to) {
  if (::renameat2(fromDirectory, from, toDirectory, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // File systems without the flag: a hard link cannot replace either.
  if (::linkat(fromDirectory, from, toDirectory, to, 0) != 0) return errno;
  if (::unlinkat(fromDirectory, from, 0) != 0) return errno;
  return 0;
}

}  // namespace

DosFiles::Target DosFiles::Resolve(const char* path) {
  Target target;
  target.drive = currentDrive_;
  if (path[0] != 0 && path[1] == ':') {
    const char letter =
        (path[0] >= 'a' && path[0] <= 'z') ? static_cast<char>(path[0] - 32) : path[0];
    if (letter >= 'A' && letter <= 'Z') target.drive = static_cast<uint8_t>(letter - 'A');
  }
  Drive& drive = drives_[target.drive];
  const names::ParsedPath parsed = names::ParseDosPath(path, drive.currentDirectory);
  if (parsed.error != 0 || !drive.present) {
    target.error = 3;
    return target;
  }
  if (!drive.root.Valid()) {
    drive.root = Fd(::open(drive.hostRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
  if (!drive.root.Valid()) {
    target.error = 3;
    return target;
  }
  target.directory = OpenDirectory(drive.root.Get(), drive.hostRoot, parsed.directories);
  if (target.directory.error != 0) {
    target.error = 3;
    return target;
  }
  target.lastEmpty = parsed.last.empty();
  target.name = names::ParseComponent(parsed.last);
  if (target.name.status == names::NameStatus::kOk) {
    target.device = names::DeviceOf(target.name.name);
    if (target.device == names::Device::kNone) {
      target.entry = FindEntry(target.directory.fd.Get(), target.name.name);
    }
  }
  return target;
}

HostFile* DosFiles::Share(const HostEntry& entry, const HostDirectory& directory, bool& writable,
                          int& error) {
  for (auto& file : files_) {
    if (file->Is(entry.info)) {
      ++file->references;
      writable = file->Writable();
      return file.get();
    }
  }
  const int flags = O_NOFOLLOW | O_CLOEXEC;
  writable = true;
  int fd = ::openat(directory.fd.Get(), entry.hostName.c_str(), O_RDWR | flags);
  if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
    writable = false;
    fd = ::openat(directory.fd.Get(), entry.hostName.c_str(), O_RDONLY | flags);
  }
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
  Fd held(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = EACCES;
    return nullptr;
  }
  files_.push_back(std::make_unique<HostFile>(std::move(held), writable, info,
                                              directory.hostPath + "/" + entry.hostName));
  files_.back()->references = 1;
  return files_.back().get();
}

DosFiles::Handle DosFiles::FileHandle(HostFile* file, uint8_t drive, uint8_t access,
                                      bool wrote) const {
  Handle handle;
  handle.kind = HandleKind::kFile;
  handle.file = file;
  handle.drive = drive;
  handle.access = access;
  handle.wrote = wrote;
  handle.program = true;
  return handle;
}

platform::DosAnswer DosFiles::OpenDevice(Call call, uint16_t slot, names::Device device,
                                         uint8_t drive) {
  Handle& handle = handles_[slot];
  handle = Handle{};
  handle.kind = HandleKind::kDevice;
  handle.device = device;
  handle.drive = drive;
  handle.access = 2;
  handle.program = true;
  return Succeed(call, slot);
}

platform::DosAnswer DosFiles::Create(const char* path, uint16_t attributes) {
  const Call call = Begin(0x3C, 0, 0, path, attributes);
  if (auto answer = ConsultFaults(call, 0x3C, kNoHandle, nullptr, true)) return *answer;
  const std::optional<uint16_t> slot = FreeSlot();
  if (!slot) return Fail(call, 4);
  Target target = Resolve(path);
  if (target.error != 0) return Fail(call, target.error);
  if (target.name.status != names::NameStatus::kOk) return Fail(call, 3);
  if (target.device != names::Device::kNone) {
    return OpenDevice(call, *slot, target.device, target.drive);
  }
  if (target.entry && (target.entry->IsDirectory() || target.entry->IsReadOnly())) {
    return Fail(call, 5);
  }
  bool failed = false;
  if (!PassWriteProtect(target.drive, Area::kDirectory, failed)) {
    if (failed) return Fail(call, kFailOnCriticalError, ExtendedOfCritical(0x00));
    // Ignored: the program gets a handle on a file that never came to be.
    handles_[*slot] = FileHandle(nullptr, target.drive, 2, true);
    return Succeed(call, *slot);
  }
  HostFile* file = nullptr;
  if (target.entry) {
    bool writable = false;
    int error = 0;
    file = Share(*target.entry, target.directory, writable, error);
    if (file == nullptr) return Fail(call, DosErrorOfErrno(error));
    const uint64_t oldSize = file->Size();
    if (!writable) error = EACCES;
    if (error == 0) error = file->Truncate(0);
    if (error != 0) {
      Release(file);
      return Fail(call, DosErrorOfErrno(error));
    }
    GiveBack(target.drive, oldSize);
  } else {
    std::vector<std::string> hostNames;
    ListDirectory(target.directory.fd.Get(), &hostNames);
    const std::string spelling = names::HostSpelling(
        target.name.name, names::CreatedNameCase(hostNames, target.directory.hostName));
    const mode_t mode = (attributes & 0x01) != 0 ? 0444 : 0666;
    // O_EXCL: a host entry DOS cannot see (a link, say) is never replaced.
    Fd fd(::openat(target.directory.fd.Get(), spelling.c_str(),
                   O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!fd.Valid()) return Fail(call, DosErrorOfErrno(errno));
    struct stat info {};
    ::fstat(fd.Get(), &info);
    files_.push_back(std::make_unique<HostFile>(std::move(fd), true, info,
                                                target.directory.hostPath + "/" + spelling));
    file = files_.back().get();
    file->references = 1;
    SyncDirectory(call, target.directory);
  }
  handles_[*slot] = FileHandle(file, target.drive, 2, true);
  return Succeed(call, *slot);
}

platform::DosAnswer DosFiles::Open(const char* path, uint8_t access) {
  const Call call = Begin(0x3D, 0, 0, path, access);
  if (auto answer = ConsultFaults(call, 0x3D, kNoHandle)) return *answer;
  // Bits 4-6 (sharing) and 7 (inheritance) do not matter to one process.
  const auto mode = static_cast<uint8_t>(access & 0x07);
  if (mode > 2) return Fail(call, 12);
  const std::optional<uint16_t> slot = FreeSlot();
  if (!slot) return Fail(call, 4);
  Target target = Resolve(path);
  if (target.error != 0) return Fail(call, target.error);
  if (target.name.status != names::NameStatus::kOk) return Fail(call, target.lastEmpty ? 3 : 2);
  if (target.device != names::Device::kNone) {
    return OpenDevice(call, *slot, target.device, target.drive);
  }
  if (!target.entry) return Fail(call, 2);
  if (target.entry->IsDirectory()) return Fail(call, 5);
  if (mode != 0 && target.entry->IsReadOnly()) return Fail(call, 5);
  bool writable = false;
  int error = 0;
  HostFile* file = Share(*target.entry, target.directory, writable, error);
  if (file == nullptr) return Fail(call, DosErrorOfErrno(error));
  if (mode != 0 && !writable) {
    Release(file);
    return Fail(call, 5);
  }
  handles_[*slot] = FileHandle(file, target.drive, mode, false);
  return Succeed(call, *slot);
}

platform::DosAnswer DosFiles::Delete(const char* path) {
  const Call call = Begin(0x41, 0, 0, path);
  if (auto answer = ConsultFaults(call, 0x41, kNoHandle, nullptr, true)) return *answer;
  Target target = Resolve(path);
  if (target.error != 0) return Fail(call, target.error);
  if (target.name.status != names::NameStatus::kOk) return Fail(call, target.lastEmpty ? 3 : 2);
  if (target.device != names::Device::kNone) return Fail(call, 5);
  if (!target.entry) return Fail(call, 2);
  if (target.entry->IsDirectory() || target.entry->IsReadOnly()) return Fail(call, 5);
  bool failed = false;
  if (!PassWriteProtect(target.drive, Area::kDirectory, failed)) {
    if (failed) return Fail(call, kFailOnCriticalError, ExtendedOfCritical(0x00));
    return Succeed(call, 0);
  }
  uint64_t size = static_cast<uint64_t>(target.entry->info.st_size);
  for (auto& file : files_) {
    if (file->Is(target.entry->info)) size = file->Size();
  }
  if (::unlinkat(target.directory.fd.Get(), target.entry->hostName.c_str(), 0) != 0) {
    return Fail(call, DosErrorOfErrno(errno));
  }
  GiveBack(target.drive, size);
  SyncDirectory(call, target.directory);
  return Succeed(call, 0);
}

platform::DosAnswer DosFiles::Rename(const char* oldPath, const char* newPath) {
  const Call call = Begin(0x56, 0, 0, oldPath, 0, newPath);
  if (auto answer = ConsultFaults(call, 0x56, kNoHandle, nullptr, true)) return *answer;
  Target from = Resolve(oldPath);
  if (from.error != 0) return Fail(call, from.error);
  Target to = Resolve(newPath);
  if (to.drive != from.drive) return Fail(call, 17);
  if (from.name.status != names::NameStatus::kOk) return Fail(call, from.lastEmpty ? 3 : 2);
  if (from.device != names::Device::kNone) return Fail(call, 5);
  if (!from.entry) return Fail(call, 2);
  if (from.entry->IsDirectory()) return Fail(call, 5);
  if (to.error != 0) return Fail(call, to.error);
  if (to.name.status != names::NameStatus::kOk) return Fail(call, 3);
  // DOS never replaces a file by renaming another onto it.
  if (to.device != names::Device::kNone || to.entry) return Fail(call, 5);
  bool failed = false;
  if (!PassWriteProtect(from.drive, Area::kDirectory, failed)) {
    if (failed) return Fail(call, kFailOnCriticalError, ExtendedOfCritical(0x00));
    return Succeed(call, 0);
  }
  std::vector<std::string> hostNames;
  ListDirectory(to.directory.fd.Get(), &hostNames);
  const std::string spelling = names::HostSpelling(
      to.name.name, names::RenamedNameCase(from.entry->hostName, hostNames, to.directory.hostName));
  if (const int error = RenameNoReplace(from.directory.fd.Get(), from.entry->hostName.c_str(),
                                        to.directory.fd.Get(), spelling.c_str());
      error != 0) {
    return Fail(call, DosErrorOfErrno(error));
  }
  SyncDirectory(call, to.directory);
  if (from.directory.hostPath != to.directory.hostPath) SyncDirectory(call, from.directory);
  return Succeed(call, 0);
}

}  // namespace pc
