#include "platform/pc/drives/fat/fat_table.h"

#include <algorithm>
#include <cstring>

#include "platform/pc/drives/fat/little_endian.h"

namespace pc::fat {
namespace {

// Sectors of a FAT copy read, compared or written in one go where the
// table is not held whole.
constexpr uint32_t kPieceSectors = 64;
// The most sectors a FAT32 write-out puts in one write.
constexpr uint32_t kWritePieceSectors = 128;

}  // namespace

FatTable::FatTable(const Layout& layout)
    : layout_(layout),
      bytes_(layout.type == FatType::kFat32
                 ? 0
                 : static_cast<size_t>(layout.fatSectors) * layout.bytesPerSector),
      isDirty_(layout.fatSectors, false) {
  if (Compact()) forms_.resize(layout.fatSectors);
}

IoResult FatTable::Load(SectorDevice& device) {
  if (!Compact()) {
    const IoResult result =
        device.Read(layout_.FatSector(layout_.activeFat), layout_.fatSectors, bytes_.data());
    if (result != IoResult::kOk) return result;
  } else {
    // A piece at a time, so that no whole copy is ever held.
    forms_.assign(layout_.fatSectors, Form{});
    exceptions_.clear();
    whole_.clear();
    freeWhole_.clear();
    const uint32_t bps = layout_.bytesPerSector;
    std::vector<uint8_t> piece(size_t{kPieceSectors} * bps);
    for (uint32_t first = 0; first < layout_.fatSectors; first += kPieceSectors) {
      const uint32_t count = std::min(kPieceSectors, layout_.fatSectors - first);
      const IoResult result =
          device.Read(layout_.FatSector(layout_.activeFat) + first, count, piece.data());
      if (result != IoResult::kOk) return result;
      for (uint32_t i = 0; i < count; ++i) Take(first + i, &piece[size_t{i} * bps]);
    }
  }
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
      return Raw32(cluster) & 0x0FFFFFFFu;
  }
  return 0;
}

uint32_t FatTable::Raw32(uint32_t entry) const {
  const uint32_t eps = EntriesPerSector();
  const uint32_t within = entry % eps;
  const Form& form = forms_[entry / eps];
  if (form.held >= 0) return Get32(&whole_[static_cast<size_t>(form.held)][size_t{within} * 4]);
  if (form.exceptions != 0) {
    if (const auto found = exceptions_.find(entry); found != exceptions_.end()) {
      return found->second;
    }
  }
  return Pattern(form, entry, within);
}

void FatTable::SetRaw32(uint32_t entry, uint32_t raw) {
  const uint32_t eps = EntriesPerSector();
  const auto within = static_cast<uint16_t>(entry % eps);
  const uint32_t sector = entry / eps;
  Form& form = forms_[sector];
  if (form.held >= 0) {
    Put32(&whole_[static_cast<size_t>(form.held)][size_t{within} * 4], raw);
    return;
  }
  const auto unlist = [&] {
    if (form.exceptions != 0 && exceptions_.erase(entry) != 0) --form.exceptions;
  };
  if (raw == Pattern(form, entry, within)) {
    unlist();
    return;
  }
  // The stretch grows or shrinks by this entry where it is at one of its
  // ends: a file's chain is made and freed in order.
  if (raw == entry + 1) {
    if (form.lo == form.hi) {
      form.lo = within;
      form.hi = static_cast<uint16_t>(within + 1);
      unlist();
      return;
    }
    if (within == form.hi || within + 1 == form.lo) {
      if (within == form.hi) ++form.hi;
      if (within + 1 == form.lo) --form.lo;
      unlist();
      return;
    }
  } else if (raw == 0 && (within == form.lo || within + 1 == form.hi)) {
    if (within == form.lo) {
      ++form.lo;
    } else {
      --form.hi;
    }
    if (form.lo == form.hi) form.lo = form.hi = 0;
    unlist();
    return;
  }
  const auto [found, added] = exceptions_.try_emplace(entry, raw);
  if (!added) {
    found->second = raw;
    return;
  }
  if (++form.exceptions > kMaxExceptions) HoldWhole(sector);
}

void FatTable::DropExceptions(uint32_t sector) {
  Form& form = forms_[sector];
  if (form.held >= 0) {
    whole_[static_cast<size_t>(form.held)].reset();
    freeWhole_.push_back(form.held);
  }
  if (form.exceptions != 0) {
    const uint32_t eps = EntriesPerSector();
    for (uint32_t i = 0; i < eps; ++i) exceptions_.erase(sector * eps + i);
  }
  form = Form{};
}

void FatTable::Take(uint32_t sector, const uint8_t* bytes) {
  DropExceptions(sector);
  const uint32_t eps = EntriesPerSector();
  const uint32_t base = sector * eps;
  Form form;
  bool any = false;
  for (uint32_t i = 0; i < eps; ++i) {
    if (Get32(bytes + size_t{i} * 4) != base + i + 1) continue;
    if (!any) form.lo = static_cast<uint16_t>(i);
    form.hi = static_cast<uint16_t>(i + 1);
    any = true;
  }
  uint32_t differing = 0;
  for (uint32_t i = 0; i < eps; ++i) {
    if (Get32(bytes + size_t{i} * 4) != Pattern(form, base + i, i)) ++differing;
  }
  if (differing > kMaxExceptions) {
    form.held = KeepWhole(bytes);
    forms_[sector] = form;
    return;
  }
  for (uint32_t i = 0; i < eps; ++i) {
    const uint32_t raw = Get32(bytes + size_t{i} * 4);
    if (raw != Pattern(form, base + i, i)) exceptions_.emplace(base + i, raw);
  }
  form.exceptions = static_cast<uint16_t>(differing);
  forms_[sector] = form;
}

void FatTable::HoldWhole(uint32_t sector) {
  std::vector<uint8_t> bytes(layout_.bytesPerSector);
  SectorBytes(sector, bytes.data());
  DropExceptions(sector);
  forms_[sector].held = KeepWhole(bytes.data());
}

int32_t FatTable::KeepWhole(const uint8_t* bytes) {
  auto block = std::make_unique<uint8_t[]>(layout_.bytesPerSector);
  std::memcpy(block.get(), bytes, layout_.bytesPerSector);
  if (freeWhole_.empty()) {
    whole_.push_back(std::move(block));
    return static_cast<int32_t>(whole_.size() - 1);
  }
  const int32_t place = freeWhole_.back();
  freeWhole_.pop_back();
  whole_[static_cast<size_t>(place)] = std::move(block);
  return place;
}

void FatTable::SectorBytes(uint32_t sector, uint8_t* out) const {
  if (!Compact()) {
    std::memcpy(out, &bytes_[size_t{sector} * layout_.bytesPerSector], layout_.bytesPerSector);
    return;
  }
  const Form& form = forms_[sector];
  if (form.held >= 0) {
    std::memcpy(out, whole_[static_cast<size_t>(form.held)].get(), layout_.bytesPerSector);
    return;
  }
  const uint32_t eps = EntriesPerSector();
  for (uint32_t i = 0; i < eps; ++i) Put32(out + size_t{i} * 4, Raw32(sector * eps + i));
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
    case FatType::kFat32:
      // The top four bits are reserved and keep what they hold.
      SetRaw32(cluster, (Raw32(cluster) & 0xF0000000u) | (value & 0x0FFFFFFFu));
      MarkDirty(cluster * 4, 4);
      break;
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
  const uint32_t bps = layout_.bytesPerSector;
  std::vector<uint8_t> piece(size_t{kPieceSectors} * bps);
  std::vector<uint8_t> mine(bps);
  std::vector<uint32_t> differing;
  for (uint32_t index = 0; index < layout_.fatCount; ++index) {
    if (index == layout_.activeFat) continue;
    for (uint32_t first = 0; first < layout_.fatSectors; first += kPieceSectors) {
      const uint32_t count = std::min(kPieceSectors, layout_.fatSectors - first);
      const IoResult result = device.Read(layout_.FatSector(index) + first, count, piece.data());
      if (result != IoResult::kOk) return result;
      for (uint32_t i = 0; i < count; ++i) {
        const uint32_t sector = first + i;
        if (isDirty_[sector]) continue;
        SectorBytes(sector, mine.data());
        if (std::memcmp(&piece[size_t{i} * bps], mine.data(), bps) != 0) {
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
      const IoResult result = Compact() ? WritePieces(device, index, first, count)
                                        : device.Write(layout_.FatSector(index) + first, count,
                                                       &bytes_[size_t{first} * bps]);
      if (result != IoResult::kOk) return result;
      i = end;
    }
  }
  for (const uint32_t sector : dirtySectors_) {
    isDirty_[sector] = false;
    // A sector held whole that fits a form again (its file freed, or
    // grown to fill it) goes back to one.
    if (Compact() && forms_[sector].held >= 0) {
      std::vector<uint8_t> bytes(bps);
      SectorBytes(sector, bytes.data());
      Take(sector, bytes.data());
    }
  }
  dirtySectors_.clear();
  return IoResult::kOk;
}

IoResult FatTable::WritePieces(SectorDevice& device, uint32_t copy, uint32_t first,
                               uint32_t count) {
  const uint32_t bps = layout_.bytesPerSector;
  std::vector<uint8_t> piece(size_t{std::min(count, kWritePieceSectors)} * bps);
  for (uint32_t done = 0; done < count;) {
    const uint32_t sectors = std::min(count - done, kWritePieceSectors);
    for (uint32_t i = 0; i < sectors; ++i) {
      SectorBytes(first + done + i, &piece[size_t{i} * bps]);
    }
    const IoResult result =
        device.Write(layout_.FatSector(copy) + first + done, sectors, piece.data());
    if (result != IoResult::kOk) return result;
    done += sectors;
  }
  return IoResult::kOk;
}

}  // namespace pc::fat
