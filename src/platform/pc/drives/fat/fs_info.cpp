#include "platform/pc/drives/fat/fs_info.h"

#include <vector>

#include "platform/pc/drives/fat/little_endian.h"

namespace pc::fat {
namespace {

constexpr uint32_t kLeadSignature = 0x41615252;
constexpr uint32_t kStructSignature = 0x61417272;
constexpr uint32_t kTrailSignature = 0xAA550000;

}  // namespace

IoResult FsInfo::Load(SectorCache& cache, uint32_t sector) {
  sector_ = 0;
  if (sector == 0) return IoResult::kOk;
  IoResult result = IoResult::kOk;
  const uint8_t* data = cache.Read(sector, result);
  if (data == nullptr) return result;
  if (Get32(data) != kLeadSignature || Get32(data + 484) != kStructSignature ||
      Get32(data + 508) != kTrailSignature) {
    return IoResult::kOk;
  }
  sector_ = sector;
  freeCount_ = Get32(data + 488);
  nextFree_ = Get32(data + 492);
  return IoResult::kOk;
}

IoResult FsInfo::MarkUnknown(SectorCache& cache) {
  if (!Present() || freeCount_ == kUnknown) return IoResult::kOk;
  return Put(cache, kUnknown, nextFree_);
}

IoResult FsInfo::MarkTrue(SectorCache& cache, uint32_t freeCount, uint32_t nextFree) {
  if (!Present() || (freeCount_ == freeCount && nextFree_ == nextFree)) return IoResult::kOk;
  return Put(cache, freeCount, nextFree);
}

IoResult FsInfo::Put(SectorCache& cache, uint32_t freeCount, uint32_t nextFree) {
  IoResult result = IoResult::kOk;
  const uint8_t* data = cache.Read(sector_, result);
  if (data == nullptr) return result;
  // The sector is 512 bytes of a possibly larger one; the rest stays.
  std::vector<uint8_t> sector(data, data + cache.SectorBytes());
  Put32(&sector[488], freeCount);
  Put32(&sector[492], nextFree);
  result = cache.Write(sector_, sector.data());
  if (result != IoResult::kOk) return result;
  freeCount_ = freeCount;
  nextFree_ = nextFree;
  return IoResult::kOk;
}

}  // namespace pc::fat
