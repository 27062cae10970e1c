#include "platform/pc/drives/directory_file.h"

#include <algorithm>
#include <utility>

#include "platform/pc/host/host_calls.h"
#include "platform/pc/host/host_errors.h"

namespace pc::drives {

using platform::CriticalError;

DirectoryFile::DirectoryFile(Fd fd, bool writable, uint64_t sizeBytes, std::string hostPath,
                             FileId id, std::optional<uint64_t>& freeBytes, OpenFiles& openFiles,
                             SyncObserver* observer)
    : file_(std::move(fd), writable, sizeBytes, std::move(hostPath)),
      id_(id),
      freeBytes_(freeBytes),
      openFiles_(openFiles),
      observer_(observer) {
  openFiles_.push_back(this);
  ReadsFrom(&file_.Held());
  FaultsFrom(&file_.PendingError());
}

DirectoryFile::~DirectoryFile() {
  std::erase(openFiles_, this);
}

ReadAnswer DirectoryFile::Read(uint64_t position, uint8_t* data, uint32_t count) {
  const int64_t got = file_.ReadAt(position, data, count);
  if (got < 0) return ReadAnswer{0, CriticalError::kReadFault};
  return ReadAnswer{static_cast<uint32_t>(got), std::nullopt};
}

uint32_t DirectoryFile::Write(uint64_t position, const uint8_t* data, uint32_t count) {
  uint32_t taken = count;
  if (freeBytes_) {
    const uint64_t size = file_.Size();
    const uint64_t limit = size + *freeBytes_;
    const uint64_t room = limit > position ? limit - position : 0;
    taken = static_cast<uint32_t>(std::min<uint64_t>(taken, room));
    const uint64_t end = position + taken;
    if (end > size) *freeBytes_ -= end - size;
  }
  if (taken > 0) file_.WriteAt(position, data, taken);
  return taken;
}

DriveStatus DirectoryFile::Resize(uint64_t size) {
  const uint64_t oldSize = file_.Size();
  if (size > oldSize && freeBytes_) size = std::min<uint64_t>(size, oldSize + *freeBytes_);
  if (const int error = file_.Truncate(size); error != 0) {
    return DriveStatus::Refused(DosErrorOfErrno(error));
  }
  if (freeBytes_) {
    if (size < oldSize) *freeBytes_ += oldSize - size;
    if (size > oldSize) *freeBytes_ -= size - oldSize;
  }
  return DriveStatus::Done();
}

DriveStatus DirectoryFile::Sync() {
  if (file_.Sync() != 0) return DriveStatus::Faulted(CriticalError::kWriteFault);
  if (observer_ != nullptr) observer_->Synced(SyncKind::kFileData, file_.HostPath());
  return DriveStatus::Done();
}

DriveStatus DirectoryFile::MakeWritable() {
  if (file_.Writable()) return DriveStatus::Done();
  Fd fd;
  if (const int error = host::ReopenForWriting(file_.Descriptor(), fd); error != 0) {
    return DriveStatus::Refused(DosErrorOfErrno(error));
  }
  // Two open files of one process conflict as well: the shared lock of the
  // reading descriptor goes before the new one takes the exclusive lock,
  // and comes back when someone else's lock keeps it from that.
  host::UnlockOpenFile(file_.Descriptor());
  if (const int error = host::LockOpenFile(fd.Get(), true); error != 0) {
    host::LockOpenFile(file_.Descriptor(), false);
    return DriveStatus::Refused(DosErrorOfErrno(error));
  }
  file_.Reopened(std::move(fd));
  return DriveStatus::Done();
}

std::optional<CriticalError> DirectoryFile::TakePendingFault() {
  if (file_.TakePendingError() == 0) return std::nullopt;
  return CriticalError::kWriteFault;
}

}  // namespace pc::drives
