#include "platform/pc/drives/image/image_device.h"

#include <unistd.h>

#include <cerrno>

namespace pc::fat {

ImageDevice::ImageDevice(int fd, uint64_t offsetBytes, uint32_t sectorBytes, uint64_t sectorCount,
                         bool writable, SyncCall sync)
    : fd_(fd),
      offsetBytes_(offsetBytes),
      sectorBytes_(sectorBytes),
      sectorCount_(sectorCount),
      writable_(writable),
      sync_(sync) {}

ImageDevice::~ImageDevice() {
  if (fd_ >= 0) ::close(fd_);
}

IoResult ImageDevice::Read(uint64_t first, uint32_t count, uint8_t* data) {
  if (!InRange(first, count)) return IoResult::kOutOfRange;
  const uint64_t total = static_cast<uint64_t>(count) * sectorBytes_;
  uint64_t done = 0;
  while (done < total) {
    const ssize_t got = ::pread(fd_, data + done, total - done,
                                static_cast<off_t>(offsetBytes_ + first * sectorBytes_ + done));
    if (got < 0 && errno == EINTR) continue;
    // The image file ends before the volume does.
    if (got <= 0) return IoResult::kReadError;
    done += static_cast<uint64_t>(got);
  }
  return IoResult::kOk;
}

IoResult ImageDevice::Write(uint64_t first, uint32_t count, const uint8_t* data) {
  if (!writable_) return IoResult::kWriteProtected;
  if (!InRange(first, count)) return IoResult::kOutOfRange;
  const uint64_t total = static_cast<uint64_t>(count) * sectorBytes_;
  const uint64_t at = offsetBytes_ + first * sectorBytes_;
  uint64_t done = 0;
  while (done < total) {
    const ssize_t put = ::pwrite(fd_, data + done, total - done, static_cast<off_t>(at + done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return IoResult::kWriteError;
    done += static_cast<uint64_t>(put);
  }
  return IoResult::kOk;
}

IoResult ImageDevice::Sync() {
  if (!writable_) return IoResult::kOk;
  // A failed sync is final (the host may have dropped what it could not
  // write): it is never retried.
  if (sync_ != nullptr) return sync_(fd_) == 0 ? IoResult::kOk : IoResult::kWriteError;
  int status = 0;
  do {
    status = ::fdatasync(fd_);
  } while (status != 0 && errno == EINTR);
  return status == 0 ? IoResult::kOk : IoResult::kWriteError;
}

}  // namespace pc::fat
