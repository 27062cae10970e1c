// The partition table of a master boot record: four primary entries at
// byte 446 of the disk's first sector, signature 55h AAh at byte 510.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pc::fat {

struct PartitionEntry {
  uint32_t number = 0;  // 1 to 4, the entry's place in the table
  uint8_t type = 0;
  uint32_t firstSector = 0;  // in the disk's sectors
  uint32_t sectorCount = 0;
};

// The entries in use of sector (512 bytes), or none when it holds no valid
// table: no signature, a status byte other than 00h or 80h, or an entry in
// use that starts at sector 0 or has no sectors.
std::optional<std::vector<PartitionEntry>> ReadPartitionTable(const uint8_t* sector);

// What is wrong with the table of a sector that carries the signature but
// no valid table, for the user ("partition 2 has no sectors", "partition 1
// has a boot flag of 7Fh"); empty when the sector carries no table at all.
std::string TableDamage(const uint8_t* sector);

// Types that say the partition holds a FAT12, FAT16 or FAT32 volume
// (hidden or not).
bool IsFatType(uint8_t type);

// Types that hold further partitions, or stand for a GUID table: never a
// FAT volume of their own.
bool IsContainerType(uint8_t type);

}  // namespace pc::fat
