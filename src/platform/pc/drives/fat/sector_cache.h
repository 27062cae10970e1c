// The directory and system sectors the volume has read, kept so that a
// search or a walk down a path reads each sector once. Writes go to the
// device first and reach the cache only when the device took them, so the
// cache never holds what the disk does not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/pc/drives/fat/sector_device.h"

namespace pc::fat {

class SectorCache {
 public:
  explicit SectorCache(SectorDevice& device) : device_(device) {}

  uint32_t SectorBytes() const { return device_.SectorBytes(); }

  // The sector's bytes, valid until the next call; nullptr when the read
  // failed (result says why).
  const uint8_t* Read(uint64_t sector, IoResult& result);
  IoResult Write(uint64_t sector, const uint8_t* data);
  // Writes count zeroed sectors from first on (a new directory cluster).
  IoResult WriteZeros(uint64_t first, uint32_t count);

 private:
  // Sectors kept before the cache starts again empty: directories of a few
  // thousand entries fit.
  static constexpr size_t kMaxSectors = 1024;

  SectorDevice& device_;
  std::unordered_map<uint64_t, std::vector<uint8_t>> sectors_;
};

}  // namespace pc::fat
