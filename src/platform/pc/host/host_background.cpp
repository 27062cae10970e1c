#include "platform/pc/host/host_background.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>
#include <utility>

#include "platform/pc/host/host_calls.h"

namespace pc {
namespace {

// The host's count of a file's cached pages (cachestat, Linux 6.5 on): the
// range asked about, and what it answers.
struct CachedRange {
  uint64_t offset;
  uint64_t length;
};
struct CachedPages {
  uint64_t cached;
  uint64_t dirty;
  uint64_t writeback;
  uint64_t evicted;
  uint64_t recentlyEvicted;
};

#if defined(SYS_cachestat)
constexpr long kCachestat = SYS_cachestat;
#elif defined(__linux__) && !defined(__alpha__) && !defined(__mips__)
// The call's number in Linux's common table, which every architecture but
// alpha and MIPS (numbered apart) uses; older headers do not name it.
constexpr long kCachestat = 451;
#else
constexpr long kCachestat = -1;
#endif

}  // namespace

std::optional<uint64_t> HostBackground::DirtyPages(int fd, uint64_t from, uint64_t to) {
  if (kCachestat < 0 || to <= from) return std::nullopt;
  const CachedRange range{from, to - from};
  CachedPages pages{};
  if (::syscall(kCachestat, fd, &range, &pages, 0) != 0) return std::nullopt;
  return pages.dirty;
}

bool HostBackground::DropCleanPages(int fd, uint64_t from, uint64_t to) {
  if (DirtyPages(fd, from, to) != uint64_t{0}) return false;
  ::posix_fadvise(fd, static_cast<off_t>(from), static_cast<off_t>(to - from), POSIX_FADV_DONTNEED);
  return true;
}

std::unique_ptr<HostBackground> HostBackground::Start(int fd) {
  Fd copy(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (!copy.Valid()) return nullptr;
  try {
    return std::make_unique<HostBackground>(std::move(copy));
  } catch (const std::system_error&) {
    return nullptr;
  }
}

HostBackground::HostBackground(Fd fd) : fd_(std::move(fd)), thread_([this] { Run(); }) {}

HostBackground::~HostBackground() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_one();
  thread_.join();
}

bool HostBackground::HasWork() const {
  return written_ - started_ >= kStartBytes || readPast_ - dropped_ >= kStartBytes;
}

void HostBackground::Written(uint64_t end) {
  MoveOn(written_, end);
}

void HostBackground::ReadPast(uint64_t end) {
  MoveOn(readPast_, end);
}

void HostBackground::MoveOn(uint64_t& mark, uint64_t end) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (end <= mark) return;
    mark = end;
    // A busy thread looks for more work once it is done.
    if (busy_ || !HasWork()) return;
  }
  work_.notify_one();
}

int HostBackground::Settle() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] { return !busy_ && written_ - started_ < kStartBytes; });
  return std::exchange(error_, 0);
}

void HostBackground::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return stopping_ || HasWork(); });
    if (stopping_) return;
    const uint64_t writtenFrom = started_;
    const uint64_t writtenTo = written_;
    const bool start = writtenTo - writtenFrom >= kStartBytes;
    const bool sync = start && writtenTo - synced_ >= kSyncBytes;
    const uint64_t dropFrom = dropped_;
    const uint64_t dropTo = readPast_;
    const bool drop = dropTo - dropFrom >= kStartBytes;
    busy_ = true;
    lock.unlock();

    // Starting the write-back and dropping pages are only hints; failures
    // of the write-back show in the sync.
    if (start) {
      ::sync_file_range(fd_.Get(), static_cast<off_t>(writtenFrom),
                        static_cast<off_t>(writtenTo - writtenFrom), SYNC_FILE_RANGE_WRITE);
    }
    const int error = sync ? host::Sync(fd_.Get(), host::SyncTarget::kFileData) : 0;
    if (drop) DropCleanPages(fd_.Get(), dropFrom, dropTo);

    lock.lock();
    if (start) started_ = writtenTo;
    if (sync) synced_ = writtenTo;
    if (drop) dropped_ = dropTo;
    if (error_ == 0) error_ = error;
    busy_ = false;
    idle_.notify_all();
  }
}

}  // namespace pc
