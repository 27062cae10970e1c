#include "platform/pc/drives/fat/sector_cache.h"

namespace pc::fat {

const uint8_t* SectorCache::Read(uint64_t sector, IoResult& result) {
  result = IoResult::kOk;
  if (auto found = sectors_.find(sector); found != sectors_.end()) return found->second.data();
  std::vector<uint8_t> data(device_.SectorBytes());
  result = device_.Read(sector, 1, data.data());
  if (result != IoResult::kOk) return nullptr;
  if (sectors_.size() >= kMaxSectors) sectors_.clear();
  return sectors_.emplace(sector, std::move(data)).first->second.data();
}

IoResult SectorCache::Write(uint64_t sector, const uint8_t* data) {
  const IoResult result = device_.Write(sector, 1, data);
  if (result != IoResult::kOk) {
    // What reached the disk is unknown: read it again when asked.
    sectors_.erase(sector);
    return result;
  }
  if (auto found = sectors_.find(sector); found != sectors_.end()) {
    found->second.assign(data, data + device_.SectorBytes());
  }
  return result;
}

IoResult SectorCache::WriteZeros(uint64_t first, uint32_t count) {
  const std::vector<uint8_t> zeros(size_t{count} * device_.SectorBytes(), 0);
  const IoResult result = device_.Write(first, count, zeros.data());
  for (uint32_t i = 0; i < count; ++i) sectors_.erase(first + i);
  return result;
}

}  // namespace pc::fat
