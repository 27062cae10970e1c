// The boot sector of a FAT volume and its BIOS parameter block, validated
// before anything is read from where it points: the FAT type follows from
// the count of data clusters alone (below 4085 FAT12, below 65525 FAT16,
// FAT32 from there on), as on every DOS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/pc/drives/fat/layout.h"

namespace pc::fat {

// The first 512 bytes of a volume hold every field read here.
constexpr size_t kBootSectorBytes = 512;

// True when sector (kBootSectorBytes) starts with the jump a FAT boot
// sector starts with: a sector that claims to hold a parameter block.
bool ClaimsBootSector(const uint8_t* sector);

// Why a sector holds no volume the engine can use.
enum class BootSectorFault : uint8_t {
  kNotFat,   // no FAT boot sector: no jump, or another file system's
  kDamaged,  // a FAT boot sector whose fields do not hold together
  kUnsupportedSectorSize,
};

struct BootSectorResult {
  std::optional<Layout> layout;
  // When there is no layout: why, and what was found ("sectors per cluster
  // 3", "exFAT", "256 bytes").
  BootSectorFault fault = BootSectorFault::kNotFat;
  std::string detail;
};

// Validates sector (kBootSectorBytes) as the boot sector of a volume that
// may take up to availableBytes of its image.
BootSectorResult ParseBootSector(const uint8_t* sector, uint64_t availableBytes);

}  // namespace pc::fat
