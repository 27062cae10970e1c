/*
 * Decodes the partition entries of a disk's first sector and sorts partition types into FAT
 * volumes and containers. ReadPartitionTable accepts or rejects the table as a whole, and
 * TableDamage repeats its checks in the same order to put the first failure into words, so a rule
 * changed in one must change in the other.
 */
#include "platform/pc/drives/image/partition_table.h"

#include <cstddef>
#include <cstdio>

#include "platform/pc/drives/fat/little_endian.h"

namespace pc::fat {

std::optional<std::vector<PartitionEntry>> ReadPartitionTable(const uint8_t* sector) {
  if (sector[510] != 0x55 || sector[511] != 0xAA) return std::nullopt;
  std::vector<PartitionEntry> entries;
  for (uint32_t i = 0; i < 4; ++i) {
    // Entry 3 (i = 2) begins at 446 + 32 = 478, which puts its first sector number at byte 486.
    const uint8_t* e = sector + 446 + size_t{16} * i;
    if (e[0] != 0x00 && e[0] != 0x80) return std::nullopt;
    PartitionEntry entry;
    entry.number = i + 1;
    entry.type = e[4];
    entry.firstSector = Get32(e + 8);
    entry.sectorCount = Get32(e + 12);
    // Unused entries are skipped only after their boot flag has passed, and leave a gap in the
    // numbering: with entries 1 and 3 in use, the numbers stay 1 and 3.
    if (entry.type == 0) continue;
    if (entry.firstSector == 0 || entry.sectorCount == 0) return std::nullopt;
    entries.push_back(entry);
  }
  if (entries.empty()) return std::nullopt;
  return entries;
}

std::string TableDamage(const uint8_t* sector) {
  if (sector[510] != 0x55 || sector[511] != 0xAA) return "";
  for (uint32_t i = 0; i < 4; ++i) {
    const uint8_t* e = sector + 446 + size_t{16} * i;
    const std::string name = "partition " + std::to_string(i + 1);
    if (e[0] != 0x00 && e[0] != 0x80) {
      char flag[8];
      std::snprintf(flag, sizeof flag, "%02Xh", e[0]);
      return name + " has a boot flag of " + flag;
    }
    if (e[4] == 0) continue;
    if (Get32(e + 8) == 0) return name + " starts at sector 0";
    if (Get32(e + 12) == 0) return name + " has no sectors";
  }
  // Also reached when all four entries are unused, which ReadPartitionTable rejects too; OpenImage
  // then supplies its own wording.
  return "";
}

bool IsFatType(uint8_t type) {
  switch (type & ~0x10) {  // 10h marks a hidden partition
    case 0x01:
    case 0x04:
    case 0x06:
    case 0x0B:
    case 0x0C:
    case 0x0E:
      return true;
    default:
      return false;
  }
}

bool IsContainerType(uint8_t type) {
  return type == 0x05 || type == 0x0F || type == 0x85 || type == 0xEE;
}

}  // namespace pc::fat
