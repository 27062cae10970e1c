/*
 * Edits a FAT image held as one string. Of parses the boot sector into a layout, and the other
 * methods use that layout to turn sector and cluster numbers into positions in the string. Entry
 * positions they take and return count from the start of the image, not of the volume, so they fit
 * At directly. Edits overwrite bytes in place and never change the image's length.
 */
#include "platform/pc/drives/fat/raw_volume.h"

#include <algorithm>
#include <cstring>

#include "platform/pc/drives/fat/boot_sector.h"

namespace vorla_test::fat {

using pc::fat::FatType;

std::optional<RawVolume> RawVolume::Of(std::string image, uint64_t offset) {
  // Also keeps image.size() - offset below from wrapping.
  if (image.size() < offset + pc::fat::kBootSectorBytes) return std::nullopt;
  const auto* sector = reinterpret_cast<const uint8_t*>(image.data() + offset);
  const pc::fat::BootSectorResult parsed = pc::fat::ParseBootSector(sector, image.size() - offset);
  if (!parsed.layout) return std::nullopt;
  RawVolume volume;
  // sector points into image, so the move has to wait until the parse is done.
  volume.image_ = std::move(image);
  volume.offset_ = offset;
  volume.layout_ = *parsed.layout;
  return volume;
}

// cluster must have an entry in the table.
uint32_t RawVolume::GetFat(uint32_t cluster) const {
  const auto* fat =
      reinterpret_cast<const uint8_t*>(image_.data() + SectorByte(layout_.FatSector(0)));
  switch (layout_.type) {
    case FatType::kFat12: {
      // Entries are 12 bits, so two share three bytes. Cluster 2 is the low 12 bits of bytes 3 and
      // 4, cluster 3 the high 12 bits of bytes 4 and 5.
      const uint32_t pair = fat[cluster * 3 / 2] | uint32_t{fat[cluster * 3 / 2 + 1]} << 8;
      return (cluster & 1) != 0 ? pair >> 4 : pair & 0xFFF;
    }
    case FatType::kFat16:
      return fat[size_t{cluster} * 2] | uint32_t{fat[size_t{cluster} * 2 + 1]} << 8;
    case FatType::kFat32: {
      uint32_t value = 0;
      std::memcpy(&value, fat + size_t{cluster} * 4, 4);
      // The top four bits of a FAT32 entry are reserved and not part of the cluster number.
      return value & 0x0FFFFFFF;
    }
  }
  return 0;
}

void RawVolume::SetFat(uint32_t cluster, uint32_t value) {
  for (uint32_t copy = 0; copy < layout_.fatCount; ++copy) {
    auto* fat = reinterpret_cast<uint8_t*>(image_.data() + SectorByte(layout_.FatSector(copy)));
    switch (layout_.type) {
      case FatType::kFat12: {
        uint8_t* at = fat + cluster * 3 / 2;
        if ((cluster & 1) != 0) {
          // The low half of this byte belongs to the even cluster before and is kept. 0xABC for
          // cluster 3 puts C in the high half of byte 4 and 0xAB in byte 5.
          at[0] = static_cast<uint8_t>((at[0] & 0x0F) | (value << 4 & 0xF0));
          at[1] = static_cast<uint8_t>(value >> 4);
        } else {
          at[0] = static_cast<uint8_t>(value);
          at[1] = static_cast<uint8_t>((at[1] & 0xF0) | (value >> 8 & 0x0F));
        }
        break;
      }
      case FatType::kFat16:
        fat[size_t{cluster} * 2] = static_cast<uint8_t>(value);
        fat[size_t{cluster} * 2 + 1] = static_cast<uint8_t>(value >> 8);
        break;
      case FatType::kFat32:
        for (int b = 0; b < 4; ++b)
          fat[size_t{cluster} * 4 + b] = static_cast<uint8_t>(value >> (8 * b));
        break;
    }
  }
}

uint32_t RawVolume::EndOfChain() const {
  switch (layout_.type) {
    case FatType::kFat12:
      return 0xFFF;
    case FatType::kFat16:
      return 0xFFFF;
    case FatType::kFat32:
      return 0x0FFFFFFF;
  }
  return 0;
}

// Scans every 32-byte slot from the root directory on without following chains, so subdirectories
// are covered but file data is not told apart from them. Attribute 0x0F marks a part of a long
// name, which is skipped.
std::optional<uint64_t> RawVolume::FindEntry(const std::string& name) const {
  const uint64_t start =
      SectorByte(layout_.firstRootSector != 0 ? layout_.firstRootSector : layout_.firstDataSector);
  const uint64_t end = SectorByte(layout_.totalSectors);
  for (uint64_t at = start; at + 32 <= end && at + 32 <= image_.size(); at += 32) {
    if (image_.compare(at, 11, name) == 0 && static_cast<uint8_t>(image_[at + 11]) != 0x0F) {
      return at;
    }
  }
  return std::nullopt;
}

uint32_t RawVolume::FirstCluster(uint64_t entry) const {
  const auto* e = reinterpret_cast<const uint8_t*>(image_.data() + entry);
  uint32_t cluster = e[26] | uint32_t{e[27]} << 8;
  // Only FAT32 keeps the high half of the cluster number here.
  if (layout_.type == FatType::kFat32) cluster |= (e[20] | uint32_t{e[21]} << 8) << 16;
  return cluster;
}

namespace {

// The check byte that ties long name parts to their short entry: rotate right by one bit, add the
// next of the 11 bytes, keep 8 bits.
uint8_t Checksum(const uint8_t* name) {
  uint8_t sum = 0;
  for (int i = 0; i < 11; ++i) sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + name[i]);
  return sum;
}

}  // namespace

std::optional<RawVolume::Renamed> RawVolume::RenameShort(const std::string& from,
                                                         const std::string& to) {
  const std::optional<uint64_t> entry = FindEntry(from);
  if (!entry || to.size() != 11) return std::nullopt;
  // from has 11 bytes here, or FindEntry would not have matched it.
  const uint8_t old = Checksum(reinterpret_cast<const uint8_t*>(from.data()));
  const uint8_t now = Checksum(reinterpret_cast<const uint8_t*>(to.data()));
  image_.replace(*entry, 11, to);
  Renamed renamed;
  renamed.entry = *entry;
  for (uint64_t at = SectorByte(0); at + 32 <= image_.size(); at += 32) {
    const auto* e = reinterpret_cast<const uint8_t*>(image_.data() + at);
    // Matches on the check byte alone, so no other long name on the volume should share it. A
    // first byte of 0xE5 is a deleted slot, 0 an unused one.
    if (e[11] == 0x0F && e[13] == old && e[0] != 0xE5 && e[0] != 0) {
      At(at + 13) = now;
      renamed.parts.push_back(at);
    }
  }
  // Part 1 stands nearest the entry.
  std::sort(renamed.parts.begin(), renamed.parts.end(),
            [&](uint64_t a, uint64_t b) { return (image_[a] & 0x1F) < (image_[b] & 0x1F); });
  return renamed;
}

}  // namespace vorla_test::fat
