#include "platform/pc/host/host_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/pc/host/host_calls.h"

namespace pc {

HostFile::HostFile(Fd fd, bool writable, uint64_t sizeBytes, std::string hostPath)
    : fd_(std::move(fd)),
      writable_(writable),
      hostPath_(std::move(hostPath)),
      size_(sizeBytes),
      window_(new uint8_t[kWindowBytes]) {
  held_.data = window_.get();
}

int64_t HostFile::ReadAtSlowly(uint64_t position, uint8_t* data, uint32_t count) {
  if (position >= size_) return 0;
  count = static_cast<uint32_t>(std::min<uint64_t>(count, size_ - position));
  uint32_t done = 0;
  while (done < count) {
    const uint64_t at = position + done;
    if (at >= held_.start && at < held_.start + held_.length) {
      const auto offset = static_cast<uint32_t>(at - held_.start);
      const uint32_t piece = std::min(count - done, held_.length - offset);
      __builtin_memcpy(data + done, window_.get() + offset, piece);
      done += piece;
      continue;
    }
    Flush();
    ssize_t got = 0;
    do {
      got = ::pread(fd_.Get(), window_.get(), kWindowBytes, static_cast<off_t>(at));
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
      held_.length = 0;
      if (done > 0) break;
      return -errno;
    }
    const bool sequential = at == held_.start + held_.length;
    held_.start = at;
    held_.length =
        static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(got), size_ - at));
    // A host file shorter than DOS thinks lost buffered data to a failure.
    if (held_.length == 0) break;
    if (!written_ && sequential) {
      // Read on from where the last window ended: the program is past the
      // windows before this one.
      Streamed(held_.length);
      if (background_) background_->ReadPast(held_.start);
    }
  }
  return done;
}

void HostFile::WriteAtSlowly(uint64_t position, const uint8_t* data, uint32_t count) {
  written_ = true;
  const bool fits = position >= held_.start && position <= held_.start + held_.length &&
                    position + count <= held_.start + kWindowBytes;
  if (!fits) {
    Flush();
    held_.start = position;
    held_.length = 0;
  }
  const auto offset = static_cast<uint32_t>(position - held_.start);
  __builtin_memcpy(window_.get() + offset, data, count);
  if (Dirty()) {
    dirtyStart_ = std::min(dirtyStart_, offset);
    dirtyEnd_ = std::max(dirtyEnd_, offset + count);
  } else {
    dirtyStart_ = offset;
    dirtyEnd_ = offset + count;
  }
  held_.length = std::max(held_.length, offset + count);
  size_ = std::max(size_, position + count);
  if (dirtyEnd_ == kWindowBytes) Flush();
}

void HostFile::Flush() {
  if (!Dirty()) return;
  const uint8_t* data = window_.get() + dirtyStart_;
  size_t left = dirtyEnd_ - dirtyStart_;
  off_t at = static_cast<off_t>(held_.start + dirtyStart_);
  const uint64_t flushStart = held_.start + dirtyStart_;
  const uint64_t flushEnd = held_.start + dirtyEnd_;
  dirtyStart_ = dirtyEnd_ = 0;
  unsynced_ = true;
  while (left > 0) {
    const ssize_t written = ::pwrite(fd_.Get(), data, left, at);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (pendingError_ == 0) pendingError_ = written < 0 ? errno : ENOSPC;
      // What the host did not take is lost; the window must not pretend
      // otherwise to later reads.
      held_.length = 0;
      return;
    }
    data += written;
    left -= static_cast<size_t>(written);
    at += written;
  }
  Streamed(flushEnd - flushStart);
  if (background_) background_->Written(flushEnd);
}

void HostFile::Streamed(uint64_t bytes) {
  if (streamed_ >= HostBackground::kStartBytes) return;
  streamed_ += bytes;
  // Small files keep all their work in the calls, with no thread for them.
  if (streamed_ >= HostBackground::kStartBytes) background_ = HostBackground::Start(fd_.Get());
}

void HostFile::Discard() {
  if (!Dirty()) return;
  dirtyStart_ = dirtyEnd_ = 0;
  held_.length = 0;
  struct stat info {};
  if (::fstat(fd_.Get(), &info) == 0) size_ = static_cast<uint64_t>(info.st_size);
}

int HostFile::Truncate(uint64_t size) {
  written_ = true;
  Flush();
  if (::ftruncate(fd_.Get(), static_cast<off_t>(size)) != 0) return errno;
  unsynced_ = true;
  size_ = size;
  if (held_.start >= size_) {
    held_.length = 0;
  } else {
    held_.length = static_cast<uint32_t>(std::min<uint64_t>(held_.length, size_ - held_.start));
  }
  return 0;
}

void HostFile::Reopened(Fd fd) {
  // The background works on a duplicate of the old descriptor: it goes with
  // it, and a new one starts on the new descriptor when there is work again.
  background_.reset();
  streamed_ = 0;
  fd_ = std::move(fd);
  writable_ = true;
}

int HostFile::Sync() {
  Flush();
  const int background = background_ ? background_->Settle() : 0;
  if (const int error = host::Sync(fd_.Get(), host::SyncTarget::kFile); error != 0) return error;
  if (background != 0) return background;
  unsynced_ = false;
  return 0;
}

}  // namespace pc
