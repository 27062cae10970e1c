// A sector device in memory, for tests of the pieces under the volume.
#pragma once

#include <cstring>
#include <vector>

#include "platform/pc/drives/fat/sector_device.h"

namespace vorla_test::fat {

// Sectors lie back to back in one byte vector, so sector n starts at n * sectorBytes_. Tests can
// reach them directly through Bytes(), which leaves no trace in written.
class MemoryDevice final : public pc::fat::SectorDevice {
 public:
  MemoryDevice(uint32_t sectorBytes, uint64_t sectors)
      : sectorBytes_(sectorBytes), bytes_(sectorBytes * sectors) {}

  uint32_t SectorBytes() const override { return sectorBytes_; }
  uint64_t SectorCount() const override { return bytes_.size() / sectorBytes_; }
  bool Writable() const override { return true; }
  pc::fat::IoResult Read(uint64_t first, uint32_t count, uint8_t* data) override {
    // A transfer must end within the device or nothing is copied: with 8 sectors, first 6 and
    // count 2 pass, while count 3 reaches 9 and is refused.
    if (first + count > SectorCount()) return pc::fat::IoResult::kOutOfRange;
    std::memcpy(data, &bytes_[first * sectorBytes_], size_t{count} * sectorBytes_);
    return pc::fat::IoResult::kOk;
  }
  pc::fat::IoResult Write(uint64_t first, uint32_t count, const uint8_t* data) override {
    if (first + count > SectorCount()) return pc::fat::IoResult::kOutOfRange;
    std::memcpy(&bytes_[first * sectorBytes_], data, size_t{count} * sectorBytes_);
    // Logged after the copy, so a refused write leaves no entry and a sector written twice appears
    // twice.
    for (uint32_t i = 0; i < count; ++i) written.push_back(first + i);
    return pc::fat::IoResult::kOk;
  }
  pc::fat::IoResult Sync() override { return pc::fat::IoResult::kOk; }

  std::vector<uint8_t>& Bytes() { return bytes_; }
  std::vector<uint64_t> written;  // sectors, in the order written

 private:
  uint32_t sectorBytes_;
  std::vector<uint8_t> bytes_;
};

}  // namespace vorla_test::fat
