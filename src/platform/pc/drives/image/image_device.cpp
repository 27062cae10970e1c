#include "platform/pc/drives/image/image_device.h"

#include <utility>

#include "platform/pc/host/host_calls.h"

namespace pc::fat {

ImageDevice::ImageDevice(Fd fd, uint64_t offsetBytes, uint32_t sectorBytes, uint64_t sectorCount,
                         bool writable)
    : fd_(std::move(fd)),
      offsetBytes_(offsetBytes),
      sectorBytes_(sectorBytes),
      sectorCount_(sectorCount),
      writable_(writable) {}

IoResult ImageDevice::Read(uint64_t first, uint32_t count, uint8_t* data) {
  if (!InRange(first, count)) return IoResult::kOutOfRange;
  // An image file that ends before the volume does fails the read too.
  const int error = host::ReadAt(fd_.Get(), offsetBytes_ + first * sectorBytes_, data,
                                 static_cast<size_t>(count) * sectorBytes_);
  return error == 0 ? IoResult::kOk : IoResult::kReadError;
}

IoResult ImageDevice::Write(uint64_t first, uint32_t count, const uint8_t* data) {
  if (!writable_) return IoResult::kWriteProtected;
  if (!InRange(first, count)) return IoResult::kOutOfRange;
  const int error = host::WriteAt(fd_.Get(), offsetBytes_ + first * sectorBytes_, data,
                                  static_cast<size_t>(count) * sectorBytes_);
  return error == 0 ? IoResult::kOk : IoResult::kWriteError;
}

IoResult ImageDevice::Sync() {
  if (!writable_) return IoResult::kOk;
  // A failed sync is final (the host may have dropped what it could not
  // write): it is never retried.
  return host::Sync(fd_.Get(), host::SyncTarget::kFileData) == 0 ? IoResult::kOk
                                                                 : IoResult::kWriteError;
}

}  // namespace pc::fat
