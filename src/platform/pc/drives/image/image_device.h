// A sector device over a range of a host image file: the volume's sectors
// from a byte offset on (a partition, or the whole file), read, written and
// synced through the host-call seam of the emulated PC (host/host_calls.h),
// as a directory drive's files are, so that a test's failed sync fails an
// image's write as it fails a directory's. Nothing outside the range is ever
// written.
#pragma once

#include <cstdint>

#include "platform/pc/drives/fat/sector_device.h"
#include "platform/pc/host/fd.h"

namespace pc::fat {

class ImageDevice final : public SectorDevice {
 public:
  // writable false refuses every write (a read-only host file).
  ImageDevice(Fd fd, uint64_t offsetBytes, uint32_t sectorBytes, uint64_t sectorCount,
              bool writable);

  // From now on every write is refused: a drive the user write-protects.
  void Protect() { writable_ = false; }

  uint32_t SectorBytes() const override { return sectorBytes_; }
  uint64_t SectorCount() const override { return sectorCount_; }
  bool Writable() const override { return writable_; }
  IoResult Read(uint64_t first, uint32_t count, uint8_t* data) override;
  IoResult Write(uint64_t first, uint32_t count, const uint8_t* data) override;
  IoResult Sync() override;

 private:
  bool InRange(uint64_t first, uint32_t count) const {
    return first <= sectorCount_ && count <= sectorCount_ - first;
  }

  Fd fd_;
  uint64_t offsetBytes_ = 0;
  uint32_t sectorBytes_ = 0;
  uint64_t sectorCount_ = 0;
  bool writable_ = false;
};

}  // namespace pc::fat
