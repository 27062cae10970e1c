#include "platform/pc/host_write_back.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>
#include <utility>

namespace pc {

std::unique_ptr<HostWriteBack> HostWriteBack::Start(int fd) {
  Fd copy(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (!copy.Valid()) return nullptr;
  try {
    return std::make_unique<HostWriteBack>(std::move(copy));
  } catch (const std::system_error&) {
    return nullptr;
  }
}

HostWriteBack::HostWriteBack(Fd fd) : fd_(std::move(fd)), thread_([this] { Run(); }) {}

HostWriteBack::~HostWriteBack() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_one();
  thread_.join();
}

void HostWriteBack::Written(uint64_t end) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (end <= written_) return;
    written_ = end;
    if (busy_ || written_ - started_ < kStartBytes) return;
  }
  work_.notify_one();
}

int HostWriteBack::Settle() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] { return !busy_ && written_ - started_ < kStartBytes; });
  return std::exchange(error_, 0);
}

void HostWriteBack::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return stopping_ || written_ - started_ >= kStartBytes; });
    if (stopping_) return;
    const uint64_t from = started_;
    const uint64_t to = written_;
    const bool sync = to - synced_ >= kSyncBytes;
    busy_ = true;
    lock.unlock();

    // Starting the write-back is only a hint; its failures show in the sync.
    ::sync_file_range(fd_.Get(), static_cast<off_t>(from), static_cast<off_t>(to - from),
                      SYNC_FILE_RANGE_WRITE);
    const int error = sync && ::fdatasync(fd_.Get()) != 0 ? errno : 0;

    lock.lock();
    started_ = to;
    if (sync) synced_ = to;
    if (error_ == 0) error_ = error;
    busy_ = false;
    idle_.notify_all();
  }
}

}  // namespace pc
