/*
 * Turns the first sector of a volume into a Layout, or into a fault with a short text of what was
 * found. Parsing goes from the fields common to all FAT types to the derived positions and the
 * cluster count, which picks the type; only then are the type's own fields judged. Each divisor is
 * checked before it is used, and the layout is handed out only after the last check.
 */
#include "platform/pc/drives/fat/boot_sector.h"

#include <cstring>
#include <string>

#include "platform/pc/drives/fat/little_endian.h"

namespace pc::fat {
namespace {

bool PowerOfTwo(uint32_t value) {
  // Clearing the lowest set bit leaves 0 only for a power of two: 8 & 7 is 0, 6 & 5 is 4. Zero
  // would pass that test, so it is excluded first.
  return value != 0 && (value & (value - 1)) == 0;
}

BootSectorResult Refuse(BootSectorFault fault, std::string detail) {
  BootSectorResult result;
  result.fault = fault;
  result.detail = std::move(detail);
  return result;
}

BootSectorResult Damaged(std::string detail) {
  return Refuse(BootSectorFault::kDamaged, std::move(detail));
}

uint32_t EntryBits(FatType type) {
  switch (type) {
    case FatType::kFat12:
      return 12;
    case FatType::kFat16:
      return 16;
    case FatType::kFat32:
      return 32;
  }
  return 32;
}

}  // namespace

bool ClaimsBootSector(const uint8_t* sector) {
  return sector[0] == 0xEB || sector[0] == 0xE9;
}

BootSectorResult ParseBootSector(const uint8_t* sector, uint64_t availableBytes) {
  const uint8_t* b = sector;
  if (!ClaimsBootSector(b)) return Refuse(BootSectorFault::kNotFat, "no boot sector");
  // Other file systems that start with the same jump name themselves here.
  if (std::memcmp(b + 3, "EXFAT   ", 8) == 0) return Refuse(BootSectorFault::kNotFat, "exFAT");
  if (std::memcmp(b + 3, "NTFS    ", 8) == 0) return Refuse(BootSectorFault::kNotFat, "NTFS");

  Layout layout;
  layout.bytesPerSector = Get16(b + 0x0B);
  if (!PowerOfTwo(layout.bytesPerSector)) {
    return Damaged("bytes per sector " + std::to_string(layout.bytesPerSector));
  }
  // Only powers of two get here, so 256 is refused as unsupported while 500 was already damaged.
  if (layout.bytesPerSector < 512 || layout.bytesPerSector > 4096) {
    return Refuse(BootSectorFault::kUnsupportedSectorSize,
                  std::to_string(layout.bytesPerSector) + " bytes");
  }
  layout.sectorsPerCluster = b[0x0D];
  if (!PowerOfTwo(layout.sectorsPerCluster)) {
    return Damaged("sectors per cluster " + std::to_string(layout.sectorsPerCluster));
  }
  layout.reservedSectors = Get16(b + 0x0E);
  if (layout.reservedSectors == 0) return Damaged("no reserved sector");
  layout.fatCount = b[0x10];
  if (layout.fatCount == 0) return Damaged("no FAT");
  layout.rootEntries = Get16(b + 0x11);
  const uint16_t totalSectors16 = Get16(b + 0x13);
  // A 16-bit count of 0 means the count is in the 32-bit field; the FAT size below follows the
  // same rule.
  layout.totalSectors = totalSectors16 != 0 ? totalSectors16 : Get32(b + 0x20);
  if (layout.totalSectors == 0) return Damaged("no sectors");
  const uint16_t fatSectors16 = Get16(b + 0x16);
  layout.fatSectors = fatSectors16 != 0 ? fatSectors16 : Get32(b + 0x24);
  if (layout.fatSectors == 0) return Damaged("FAT of no sectors");

  const uint32_t bps = layout.bytesPerSector;
  // Rounded up to whole sectors: 500 entries take 16000 bytes, so 32 sectors of 512. With no fixed
  // root it is 0.
  layout.rootSectors = (layout.rootEntries * 32 + bps - 1) / bps;
  const uint64_t metadata = layout.reservedSectors +
                            static_cast<uint64_t>(layout.fatCount) * layout.fatSectors +
                            layout.rootSectors;
  // Keeps the subtraction below from wrapping, and ensures that metadata fits the 32-bit
  // firstDataSector.
  if (metadata >= layout.totalSectors) return Damaged("no room for data");
  // Sectors at the end that do not fill a cluster are left out.
  const uint64_t clusters = (layout.totalSectors - metadata) / layout.sectorsPerCluster;
  if (clusters == 0) return Damaged("no data cluster");
  // Cluster numbers from 0FFFFFF7h on are markers, not clusters.
  if (clusters > 0x0FFFFFF5) return Damaged(std::to_string(clusters) + " clusters");
  layout.clusterCount = static_cast<uint32_t>(clusters);
  layout.type = clusters < 4085    ? FatType::kFat12
                : clusters < 65525 ? FatType::kFat16
                                   : FatType::kFat32;
  layout.firstRootSector =
      static_cast<uint32_t>(layout.reservedSectors + layout.fatCount * uint64_t{layout.fatSectors});
  layout.firstDataSector = static_cast<uint32_t>(metadata);

  if (layout.type == FatType::kFat32) {
    if (fatSectors16 != 0 || layout.rootEntries != 0) {
      return Damaged("a fixed root directory on a volume of " + std::to_string(clusters) +
                     " clusters");
    }
    if (Get16(b + 0x2A) != 0) return Damaged("FAT32 version " + std::to_string(Get16(b + 0x2A)));
    const uint16_t flags = Get16(b + 0x28);
    // Bit 7 set means that only one FAT is kept current, and the low four bits give its number.
    layout.mirrored = (flags & 0x80) == 0;
    layout.activeFat = layout.mirrored ? 0 : flags & 0x0F;
    if (layout.activeFat >= layout.fatCount) return Damaged("active FAT " + std::to_string(flags));
    layout.rootCluster = Get32(b + 0x2C);
    if (!layout.IsDataCluster(layout.rootCluster)) {
      return Damaged("root directory at cluster " + std::to_string(layout.rootCluster));
    }
    const uint16_t fsInfo = Get16(b + 0x30);
    // Both 0 and FFFFh mean that the volume has no FSInfo sector, which is no fault.
    if (fsInfo != 0 && fsInfo != 0xFFFF) {
      if (fsInfo >= layout.reservedSectors) {
        return Damaged("FSInfo at sector " + std::to_string(fsInfo));
      }
      layout.fsInfoSector = fsInfo;
    }
  } else {
    if (fatSectors16 == 0) {
      return Damaged("FAT32 fields on a volume of " + std::to_string(clusters) + " clusters");
    }
    if (layout.rootEntries == 0) return Damaged("no root directory");
  }
  // Entries the FAT can hold: 9 sectors of 512 bytes make 3072 entries of 12 bits. Entries 0 and 1
  // belong to no cluster, so that FAT serves up to 3070 clusters.
  const uint64_t fatEntries = uint64_t{layout.fatSectors} * bps * 8 / EntryBits(layout.type);
  if (fatEntries < clusters + 2) {
    return Damaged("a FAT too small for " + std::to_string(clusters) + " clusters");
  }
  // Compared in whole sectors, so a partial sector at the image's end does not count.
  if (layout.totalSectors > availableBytes / bps) {
    return Damaged("a volume of " + std::to_string(layout.totalSectors) +
                   " sectors in an image of " + std::to_string(availableBytes / bps));
  }
  BootSectorResult result;
  result.layout = layout;
  return result;
}

}  // namespace pc::fat
