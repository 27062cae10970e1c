// The file allocation table, held in memory whole: entries read and set by
// cluster number (FAT12's packed 12-bit entries, FAT16's words, FAT32's low
// 28 bits with the top four kept as found), the free clusters counted, and
// the sectors changed since the last write-out written to every copy.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/pc/drives/fat/layout.h"
#include "platform/pc/drives/fat/sector_device.h"

namespace pc::fat {

// What a FAT entry says of the cluster after the one it belongs to.
enum class Link : uint8_t {
  kFree,     // 0: the cluster is free
  kNext,     // a data cluster of the volume
  kEnd,      // the end of a chain
  kBad,      // the bad-cluster mark
  kOutside,  // a number that names no data cluster (1, reserved values, past the end)
};

class FatTable {
 public:
  explicit FatTable(const Layout& layout);

  // Reads the active copy and counts its free clusters.
  IoResult Load(SectorDevice& device);

  uint32_t Get(uint32_t cluster) const;
  void Set(uint32_t cluster, uint32_t value);
  Link Classify(uint32_t value) const;
  uint32_t EndOfChain() const;

  uint32_t FreeCount() const { return freeCount_; }
  // The first free cluster from hint on, wrapping around to cluster 2.
  std::optional<uint32_t> FindFree(uint32_t hint) const;

  bool Dirty() const { return !dirtySectors_.empty(); }
  // Writes every changed sector to every copy (to the active one alone when
  // the volume does not mirror). The first write-out also mends sectors in
  // which a copy differs from the active one, so the copies end up equal.
  IoResult WriteOut(SectorDevice& device);

 private:
  void MarkDirty(uint32_t byteOffset, uint32_t byteCount);
  IoResult MirrorDifferences(SectorDevice& device);

  Layout layout_;
  std::vector<uint8_t> bytes_;          // the active copy as on disk
  std::vector<uint32_t> dirtySectors_;  // sector indexes in the copy, unsorted
  std::vector<bool> isDirty_;
  uint32_t freeCount_ = 0;
  bool mirrorChecked_ = false;
};

}  // namespace pc::fat
