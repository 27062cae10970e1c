// A sector device over a range of a host image file: the volume's sectors
// from a byte offset on (a partition, or the whole file), read and written
// with pread and pwrite and synced with fdatasync, or with the sync call the
// device is given (the host-call seam of the emulated PC, which a test can
// make fail). Nothing outside the range is ever written.
#pragma once

#include <cstdint>

#include "platform/pc/drives/fat/sector_device.h"

namespace pc::fat {

// A sync of the data of the file open on fd: 0, or the host's errno.
using SyncCall = int (*)(int fd);

class ImageDevice final : public SectorDevice {
 public:
  // Takes fd over and closes it with the device. writable false refuses
  // every write (a read-only host file, or a drive the user write-protects).
  // sync, when given, makes every sync; else fdatasync does.
  ImageDevice(int fd, uint64_t offsetBytes, uint32_t sectorBytes, uint64_t sectorCount,
              bool writable, SyncCall sync = nullptr);
  ~ImageDevice() override;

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

  int fd_ = -1;
  uint64_t offsetBytes_ = 0;
  uint32_t sectorBytes_ = 0;
  uint64_t sectorCount_ = 0;
  bool writable_ = false;
  SyncCall sync_ = nullptr;
};

}  // namespace pc::fat
