// The boot sector of a FAT volume and its BIOS parameter block, validated
// before anything is read from where it points: the FAT type follows from
// the count of data clusters alone (below 4085 FAT12, below 65525 FAT16,
// FAT32 from there on), as on every DOS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/pc/drives/fat/layout.h"
#include "platform/pc/drives/fat/refusal.h"

namespace pc::fat {

// The first 512 bytes of a volume hold every field read here.
constexpr size_t kBootSectorBytes = 512;

// True when sector (kBootSectorBytes) starts with the jump a FAT boot
// sector starts with: a sector that claims to hold a parameter block.
bool ClaimsBootSector(const uint8_t* sector);

struct BootSectorResult {
  std::optional<Layout> layout;
  Refusal refusal;  // when there is no layout
};

// Validates sector (kBootSectorBytes) as the boot sector of a volume that
// may take up to availableBytes of its image.
BootSectorResult ParseBootSector(const uint8_t* sector, uint64_t availableBytes);

}  // namespace pc::fat
