// Where everything of a FAT volume lies, as its boot sector describes it
// once validated: sectors are numbered from the volume's first.
#pragma once

#include <cstdint>

namespace pc::fat {

enum class FatType : uint8_t { kFat12, kFat16, kFat32 };

struct Layout {
  FatType type = FatType::kFat12;
  uint32_t bytesPerSector = 512;
  uint32_t sectorsPerCluster = 1;
  uint32_t reservedSectors = 1;
  uint32_t fatCount = 2;
  uint32_t fatSectors = 0;   // of one FAT copy
  uint32_t rootEntries = 0;  // the fixed root of FAT12/16; 0 on FAT32
  uint32_t rootSectors = 0;  // the fixed root's sectors
  uint64_t totalSectors = 0;
  uint32_t firstRootSector = 0;  // FAT12/16
  uint32_t firstDataSector = 0;  // cluster 2 starts here
  uint32_t clusterCount = 0;     // data clusters: 2 to clusterCount + 1
  uint32_t rootCluster = 0;      // FAT32
  uint32_t fsInfoSector = 0;     // FAT32; 0 when the volume has none
  uint32_t activeFat = 0;        // the copy read; all copies are written when mirrored
  bool mirrored = true;

  uint32_t ClusterBytes() const { return bytesPerSector * sectorsPerCluster; }
  uint32_t MaxCluster() const { return clusterCount + 1; }
  bool IsDataCluster(uint32_t cluster) const { return cluster >= 2 && cluster <= MaxCluster(); }
  uint64_t ClusterSector(uint32_t cluster) const {
    return firstDataSector + static_cast<uint64_t>(cluster - 2) * sectorsPerCluster;
  }
  uint64_t FatSector(uint32_t copy) const {
    return reservedSectors + static_cast<uint64_t>(copy) * fatSectors;
  }
};

}  // namespace pc::fat
