#include "platform/pc/drives/fat/fat_table.h"

#include <algorithm>
#include <cstring>

#include "platform/pc/drives/fat/little_endian.h"

namespace pc::fat {

FatTable::FatTable(const Layout& layout)
    : layout_(layout),
      bytes_(static_cast<size_t>(layout.fatSectors) * layout.bytesPerSector),
      isDirty_(layout.fatSectors, false) {}

IoResult FatTable::Load(SectorDevice& device) {
  const IoResult result =
      device.Read(layout_.FatSector(layout_.activeFat), layout_.fatSectors, bytes_.data());
  if (result != IoResult::kOk) return result;
  freeCount_ = 0;
  for (uint32_t cluster = 2; cluster <= layout_.MaxCluster(); ++cluster) {
    if (Get(cluster) == 0) ++freeCount_;
  }
  return IoResult::kOk;
}

uint32_t FatTable::Get(uint32_t cluster) const {
  switch (layout_.type) {
    case FatType::kFat12: {
      const uint32_t at = cluster + cluster / 2;
      const uint16_t pair = Get16(&bytes_[at]);
      return (cluster & 1) != 0 ? pair >> 4 : pair & 0x0FFFu;
    }
    case FatType::kFat16:
      return Get16(&bytes_[size_t{cluster} * 2]);
    case FatType::kFat32:
      return Get32(&bytes_[size_t{cluster} * 4]) & 0x0FFFFFFFu;
  }
  return 0;
}

void FatTable::Set(uint32_t cluster, uint32_t value) {
  const uint32_t old = Get(cluster);
  if (old == value) return;
  if (old == 0) --freeCount_;
  if (value == 0) ++freeCount_;
  switch (layout_.type) {
    case FatType::kFat12: {
      // Two entries share the middle byte of three: keep the neighbour's half.
      const uint32_t at = cluster + cluster / 2;
      uint16_t pair = Get16(&bytes_[at]);
      if ((cluster & 1) != 0) {
        pair = static_cast<uint16_t>((pair & 0x000F) | (value & 0x0FFF) << 4);
      } else {
        pair = static_cast<uint16_t>((pair & 0xF000) | (value & 0x0FFF));
      }
      Put16(&bytes_[at], pair);
      MarkDirty(at, 2);
      break;
    }
    case FatType::kFat16:
      Put16(&bytes_[size_t{cluster} * 2], static_cast<uint16_t>(value));
      MarkDirty(cluster * 2, 2);
      break;
    case FatType::kFat32: {
      uint8_t* at = &bytes_[size_t{cluster} * 4];
      // The top four bits are reserved and keep what they hold.
      Put32(at, (Get32(at) & 0xF0000000u) | (value & 0x0FFFFFFFu));
      MarkDirty(cluster * 4, 4);
      break;
    }
  }
}

Link FatTable::Classify(uint32_t value) const {
  if (value == 0) return Link::kFree;
  if (layout_.IsDataCluster(value)) return Link::kNext;
  uint32_t bad = 0x0FFFFFF7;
  if (layout_.type == FatType::kFat12) bad = 0xFF7;
  if (layout_.type == FatType::kFat16) bad = 0xFFF7;
  if (value == bad) return Link::kBad;
  if (value > bad) return Link::kEnd;
  return Link::kOutside;
}

uint32_t FatTable::EndOfChain() const {
  switch (layout_.type) {
    case FatType::kFat12:
      return 0xFFF;
    case FatType::kFat16:
      return 0xFFFF;
    case FatType::kFat32:
      return 0x0FFFFFFF;
  }
  return 0x0FFFFFFF;
}

std::optional<uint32_t> FatTable::FindFree(uint32_t hint) const {
  if (freeCount_ == 0) return std::nullopt;
  if (!layout_.IsDataCluster(hint)) hint = 2;
  for (uint32_t cluster = hint; cluster <= layout_.MaxCluster(); ++cluster) {
    if (Get(cluster) == 0) return cluster;
  }
  for (uint32_t cluster = 2; cluster < hint; ++cluster) {
    if (Get(cluster) == 0) return cluster;
  }
  return std::nullopt;
}

void FatTable::MarkDirty(uint32_t byteOffset, uint32_t byteCount) {
  const uint32_t firstSector = byteOffset / layout_.bytesPerSector;
  const uint32_t lastSector = (byteOffset + byteCount - 1) / layout_.bytesPerSector;
  for (uint32_t sector = firstSector; sector <= lastSector; ++sector) {
    if (!isDirty_[sector]) {
      isDirty_[sector] = true;
      dirtySectors_.push_back(sector);
    }
  }
}

IoResult FatTable::MirrorDifferences(SectorDevice& device) {
  // The other copies are read a piece at a time, so that no second FAT is
  // held in memory; the sectors that differ are marked once every copy has
  // been read, so that a failed read marks none.
  constexpr uint32_t kPieceSectors = 64;
  const uint32_t bps = layout_.bytesPerSector;
  std::vector<uint8_t> piece(size_t{kPieceSectors} * bps);
  std::vector<uint32_t> differing;
  for (uint32_t index = 0; index < layout_.fatCount; ++index) {
    if (index == layout_.activeFat) continue;
    for (uint32_t first = 0; first < layout_.fatSectors; first += kPieceSectors) {
      const uint32_t count = std::min(kPieceSectors, layout_.fatSectors - first);
      const IoResult result = device.Read(layout_.FatSector(index) + first, count, piece.data());
      if (result != IoResult::kOk) return result;
      for (uint32_t i = 0; i < count; ++i) {
        const uint32_t sector = first + i;
        if (!isDirty_[sector] &&
            std::memcmp(&piece[size_t{i} * bps], &bytes_[size_t{sector} * bps], bps) != 0) {
          differing.push_back(sector);
        }
      }
    }
  }
  for (const uint32_t sector : differing) {
    if (!isDirty_[sector]) {
      isDirty_[sector] = true;
      dirtySectors_.push_back(sector);
    }
  }
  return IoResult::kOk;
}

IoResult FatTable::WriteOut(SectorDevice& device) {
  if (dirtySectors_.empty()) return IoResult::kOk;
  if (layout_.mirrored && !mirrorChecked_) {
    const IoResult result = MirrorDifferences(device);
    if (result != IoResult::kOk) return result;
    mirrorChecked_ = true;
  }
  std::sort(dirtySectors_.begin(), dirtySectors_.end());
  const uint32_t bps = layout_.bytesPerSector;
  for (uint32_t index = 0; index < layout_.fatCount; ++index) {
    if (!layout_.mirrored && index != layout_.activeFat) continue;
    // Runs of neighbouring sectors go in one write.
    for (size_t i = 0; i < dirtySectors_.size();) {
      size_t end = i + 1;
      while (end < dirtySectors_.size() && dirtySectors_[end] == dirtySectors_[end - 1] + 1) ++end;
      const uint32_t first = dirtySectors_[i];
      const auto count = static_cast<uint32_t>(end - i);
      const IoResult result =
          device.Write(layout_.FatSector(index) + first, count, &bytes_[size_t{first} * bps]);
      if (result != IoResult::kOk) return result;
      i = end;
    }
  }
  for (const uint32_t sector : dirtySectors_) isDirty_[sector] = false;
  dirtySectors_.clear();
  return IoResult::kOk;
}

}  // namespace pc::fat
