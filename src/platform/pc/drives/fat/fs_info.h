// FAT32's FSInfo sector: a hint of the free-cluster count and of the next
// free cluster. The count on disk is either true or 0FFFFFFFFh (unknown):
// before the FAT first changes it is marked unknown, and only when the FAT
// on disk is complete again is the true count written.
#pragma once

#include <cstdint>

#include "platform/pc/drives/fat/sector_cache.h"

namespace pc::fat {

class FsInfo {
 public:
  static constexpr uint32_t kUnknown = 0xFFFFFFFF;

  // Reads the sector (0: the volume has none); a sector without the three
  // signatures is left alone for good.
  IoResult Load(SectorCache& cache, uint32_t sector);

  bool Present() const { return sector_ != 0; }
  // The next-free hint as found, or 0.
  uint32_t NextFreeHint() const { return nextFree_; }
  // Writes the unknown count unless the disk already holds it.
  IoResult MarkUnknown(SectorCache& cache);
  // Writes the true count and the next-free hint, unless the disk holds them.
  IoResult MarkTrue(SectorCache& cache, uint32_t freeCount, uint32_t nextFree);

 private:
  IoResult Put(SectorCache& cache, uint32_t freeCount, uint32_t nextFree);

  uint32_t sector_ = 0;
  uint32_t freeCount_ = kUnknown;  // as on disk
  uint32_t nextFree_ = 0;          // as on disk
};

}  // namespace pc::fat
