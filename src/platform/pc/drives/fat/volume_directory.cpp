// Cluster chains and directories: walking them without trusting them,
// finding names, making room, and rewriting entries.
#include <algorithm>
#include <vector>

#include "platform/pc/drives/fat/volume.h"
#include "platform/pc/drives/fat/volume_parts.h"

namespace pc::fat {
namespace {

// The most entries a directory holds, as on every FAT system.
constexpr uint32_t kMaxDirectoryEntries = 65536;

}  // namespace

// Reads the fields out of the raw entry into a record, so a caller can go on after the cached
// sector behind e is no longer at hand. The FAT type matters because only FAT32 keeps the high
// half of the first cluster number in the entry.
EntryInfo EntryInfoOf(const uint8_t* e, FatType type, const EntryPlace& place) {
  EntryInfo info;
  info.name = EntryName(e);
  info.attributes = Attributes(e);
  info.time = WriteTime(e);
  info.date = WriteDate(e);
  info.size = FileSize(e);
  info.firstCluster = FirstCluster(e, type);
  info.place = place;
  return info;
}

using platform::CriticalError;
using platform::DosError;

// Follows the links in the FAT from first and gathers every cluster in file order. Success means
// the chain reached an end mark; on failure clusters still holds the part walked so far, so
// callers must not use it. A first of 0 is no empty chain here: callers with empty files test for
// it beforehand.
Status Volume::WalkChain(uint32_t first, DiskArea area, ClusterChain& clusters) const {
  clusters.clear();
  if (!layout_.IsDataCluster(first)) return Damaged(CriticalError::kSectorNotFound, area);
  uint32_t cluster = first;
  for (;;) {
    // No chain that does not loop is longer than the volume.
    if (clusters.size() == layout_.clusterCount)
      return Damaged(CriticalError::kGeneralFailure, area);
    clusters.push_back(cluster);
    const uint32_t next = fat_.Get(cluster);
    switch (fat_.Classify(next)) {
      case Link::kEnd:
        return Status();
      case Link::kNext:
        cluster = next;
        break;
      case Link::kOutside:
        return Damaged(CriticalError::kSectorNotFound, area);
      case Link::kFree:
      case Link::kBad:
        return Damaged(CriticalError::kGeneralFailure, area);
    }
  }
}

// Fills in directory from scratch. Cluster 0 means the fixed root of FAT12/16, which has no chain,
// so its clusters stay empty and its length comes from the layout. On FAT32 a 0 goes on to
// WalkChain like any other number.
Status Volume::OpenDirectory(uint32_t firstCluster, Directory& directory) const {
  directory = Directory{};
  if (firstCluster == 0 && layout_.type != FatType::kFat32) {
    directory.entryCount = layout_.rootEntries;
    return Status();
  }
  directory.firstCluster = firstCluster;
  if (Status status = WalkChain(firstCluster, DiskArea::kDirectory, directory.clusters);
      !status.Ok()) {
    return status;
  }
  // The product is taken in 64 bits because a long damaged chain could overflow 32. Three clusters
  // of 4096 bytes give 12288 / 32 = 384 entries. Clusters past the entry limit stay in the chain
  // but are not read as entries.
  const uint64_t entries =
      uint64_t{directory.clusters.size()} * layout_.ClusterBytes() / kEntryBytes;
  directory.entryCount = static_cast<uint32_t>(std::min<uint64_t>(entries, kMaxDirectoryEntries));
  return Status();
}

Status Volume::RootDirectory(Directory& directory) const {
  return OpenDirectory(layout_.type == FatType::kFat32 ? layout_.rootCluster : 0, directory);
}

// Goes down one name at a time, with directory serving as both the one searched and the one opened
// next. No names at all leaves the root open.
Status Volume::WalkDirectories(const std::vector<dos::DosName>& names, Directory& directory) {
  if (Status status = RootDirectory(directory); !status.Ok()) return status;
  for (const dos::DosName& name : names) {
    const Result<EntryInfo> found = FindEntry(directory, name);
    // A disk fault is passed on as it is; a name that is missing or is no directory becomes "path
    // not found" below.
    if (found.status.IsFault()) return found.status;
    if (!found.Ok() || (found.value.attributes & dos::attribute::kDirectory) == 0) {
      return Status::Refused(DosError::kPathNotFound);
    }
    // A subdirectory always has a cluster of its own.
    if (!layout_.IsDataCluster(found.value.firstCluster)) {
      return Damaged(CriticalError::kSectorNotFound, DiskArea::kDirectory);
    }
    if (Status status = OpenDirectory(found.value.firstCluster, directory); !status.Ok()) {
      return status;
    }
  }
  return Status();
}

// The index must be below entryCount, as nothing is checked here. With 512-byte sectors and
// 4096-byte clusters, entry 130 starts at byte 4160: clusters[1], 64 bytes in, so that cluster's
// first sector.
uint64_t Volume::EntrySector(const Directory& directory, uint32_t index) const {
  const uint64_t byte = uint64_t{index} * kEntryBytes;
  if (directory.firstCluster == 0) return layout_.firstRootSector + byte / layout_.bytesPerSector;
  const uint32_t cluster = directory.clusters[byte / layout_.ClusterBytes()];
  return layout_.ClusterSector(cluster) + (byte % layout_.ClusterBytes()) / layout_.bytesPerSector;
}

// The same entry gives the same place however it was reached. OpenNode and FindNode rely on this
// when they compare places to tell whether a file is already open.
EntryPlace Volume::PlaceOf(const Directory& directory, uint32_t index) const {
  EntryPlace place;
  place.directory = directory.firstCluster;
  place.index = index;
  place.sector = EntrySector(directory, index);
  place.offset = index * kEntryBytes % layout_.bytesPerSector;
  return place;
}

// Null has two meanings: past the last entry, with status untouched, or a failed read, with status
// set. Loops therefore stop on null and look at status afterwards. The pointer leads into the
// cache's sector, so changes go through ChangeEntry instead.
const uint8_t* Volume::ReadEntry(const Directory& directory, uint32_t index, Status& status) {
  if (index >= directory.entryCount) return nullptr;
  IoResult result = IoResult::kOk;
  const uint8_t* sector = cache_.Read(EntrySector(directory, index), result);
  if (sector == nullptr) {
    status = Fault(result, DiskArea::kDirectory, false);
    return nullptr;
  }
  return sector + index * kEntryBytes % layout_.bytesPerSector;
}

Result<EntryInfo> Volume::FindEntry(const Directory& directory, const dos::DosName& name) {
  if (name.HasWildcard()) return Status::Refused(DosError::kFileNotFound);
  Status status;
  for (uint32_t index = 0;; ++index) {
    const uint8_t* e = ReadEntry(directory, index, status);
    if (e == nullptr) break;
    if (IsEndOfDirectory(e)) break;
    // Dot entries are passed over, so "." and ".." cannot be opened, deleted or renamed by name.
    if (IsFree(e) || IsLongNamePart(e) || IsDotEntry(e)) continue;
    // A label may spell the same name as a file and must not be found in its place.
    if ((Attributes(e) & dos::attribute::kVolumeLabel) != 0) continue;
    if (EntryName(e) == name) return EntryInfoOf(e, layout_.type, PlaceOf(directory, index));
  }
  if (!status.Ok()) return status;
  return Status::Refused(DosError::kFileNotFound);
}

// Only picks the place and writes no entry into it; the caller does that with ChangeEntry. When no
// slot is left the directory grows, which does write to the disk.
Result<EntryPlace> Volume::FreeSlot(Directory& directory) {
  Status status;
  bool afterLongPart = false;
  for (uint32_t index = 0;; ++index) {
    const uint8_t* e = ReadEntry(directory, index, status);
    if (e == nullptr) break;
    // A free entry right after a long-name part would take that long name
    // on as its own when the check bytes happen to agree.
    if (IsFree(e) && !afterLongPart) return PlaceOf(directory, index);
    afterLongPart = !IsFree(e) && IsLongNamePart(e);
  }
  if (!status.Ok()) return status;
  // Grow adds its entries at the end, so the old count is the index of the first new one.
  const uint32_t first = directory.entryCount;
  if (Status grown = Grow(directory); !grown.Ok()) return grown;
  return PlaceOf(directory, first);
}

Status Volume::Grow(Directory& directory) {
  const uint32_t perCluster = layout_.ClusterBytes() / kEntryBytes;
  // The fixed root has no chain to lengthen. With 128 entries to a cluster, a directory of 65408
  // may grow once more, to exactly 65536, and is then refused.
  if (directory.firstCluster == 0 || directory.entryCount + perCluster > kMaxDirectoryEntries) {
    return Status::Refused(DosError::kCannotMakeEntry);
  }
  const std::optional<uint32_t> cluster = fat_.FindFree(directory.clusters.back() + 1);
  if (!cluster) return Status::Refused(DosError::kCannotMakeEntry);
  // The cluster is zeroed (every entry the end of the directory) before the
  // chain takes it in.
  device_->Doing(WriteStep::kDirectory);
  if (const IoResult result =
          cache_.WriteZeros(layout_.ClusterSector(*cluster), layout_.sectorsPerCluster);
      result != IoResult::kOk) {
    return Fault(result, DiskArea::kDirectory, true);
  }
  // The new cluster gets its end mark and the old last cluster is linked to it, so a walk passes
  // through both and stops.
  fat_.Set(*cluster, fat_.EndOfChain());
  fat_.Set(directory.clusters.back(), *cluster);
  if (Status status = CommitFat(); !status.Ok()) return status;
  // The caller's record takes in the cluster only once the FAT is committed.
  directory.clusters.push_back(*cluster);
  directory.entryCount += perCluster;
  return Status();
}

std::vector<EntryPlace> Volume::LongNameParts(const Directory& directory, const EntryPlace& place,
                                              const dos::DosName& name) {
  // The parts stand right before their entry, the one numbered 1 nearest,
  // each with the check byte of the short name.
  std::vector<EntryPlace> parts;
  const uint8_t checksum = name.Checksum();
  Status status;
  // Reading index - 1 keeps the unsigned count from wrapping at entry 0. For an entry at 10 with
  // three parts, 9 must be numbered 1, 8 numbered 2, and 7 numbered 3 with the 0x40 bit, which
  // ends the walk.
  for (uint32_t index = place.index; index > 0; --index) {
    const uint8_t* e = ReadEntry(directory, index - 1, status);
    if (e == nullptr || IsFree(e) || !IsLongNamePart(e)) break;
    if (e[13] != checksum || (e[0] & 0x1F) != parts.size() + 1) break;
    parts.push_back(PlaceOf(directory, index - 1));
    if ((e[0] & 0x40) != 0) break;  // the last part
  }
  return parts;
}

// Changes a copy of the whole sector and hands it to the cache in one write, so everything the
// callback alters in that sector goes together. It gets the sector as well as the entry so that it
// can reach neighbouring entries. Callers that need the change on the disk before their next step
// call Barrier themselves.
Status Volume::ChangeEntry(const EntryPlace& place,
                           const std::function<void(uint8_t* sector, uint8_t* entry)>& change) {
  IoResult result = IoResult::kOk;
  const uint8_t* cached = cache_.Read(place.sector, result);
  if (cached == nullptr) return Fault(result, DiskArea::kDirectory, false);
  std::vector<uint8_t> sector(cached, cached + layout_.bytesPerSector);
  change(sector.data(), sector.data() + place.offset);
  return Fault(cache_.Write(place.sector, sector.data()), DiskArea::kDirectory, true);
}

// Places in sectors 7, 7 and 8 take two writes, not three. A failure stops the work, with the
// earlier sectors already changed.
Status Volume::MarkFree(const std::vector<EntryPlace>& places) {
  for (size_t i = 0; i < places.size(); ++i) {
    // Each sector once, with all of its places.
    bool seen = false;
    for (size_t j = 0; j < i; ++j) seen = seen || places[j].sector == places[i].sector;
    if (seen) continue;
    Status status = ChangeEntry(places[i], [&](uint8_t* sector, uint8_t*) {
      for (const EntryPlace& place : places) {
        if (place.sector == places[i].sector) sector[place.offset] = kFreeMark;
      }
    });
    if (!status.Ok()) return status;
  }
  return Status();
}

// The name must be the one the entry has before the change, since its checksum picks out the
// long-name parts; a rename passes the old name. The last write is not synced here, so callers
// follow with Barrier or CommitFat.
Status Volume::RewriteEntry(const Directory& directory, const EntryPlace& place,
                            const dos::DosName& name, const std::function<void(uint8_t*)>& change) {
  // Parts of the long name in other sectors than the entry's are freed
  // first, and synced: a cut then leaves the entry without a long name,
  // which a checker takes as it is, never parts with no entry after them.
  // The entry and the parts in its own sector go in one write.
  std::vector<EntryPlace> parts = LongNameParts(directory, place, name);
  std::vector<EntryPlace> elsewhere;
  for (const EntryPlace& part : parts) {
    if (part.sector != place.sector) elsewhere.push_back(part);
  }
  if (!elsewhere.empty()) {
    if (Status status = MarkFree(elsewhere); !status.Ok()) return status;
    if (Status status = Barrier(); !status.Ok()) return status;
  }
  return ChangeEntry(place, [&](uint8_t* sector, uint8_t* e) {
    change(e);
    for (const EntryPlace& part : parts) {
      if (part.sector == place.sector) sector[part.offset] = kFreeMark;
    }
  });
}

// The number returned stands for the directory in List, FindIn and the other calls that take one.
// It is 0 for the fixed root, which OpenDirectory understands.
Result<uint32_t> Volume::FindDirectory(const std::vector<dos::DosName>& path) {
  Directory directory;
  if (Status status = WalkDirectories(path, directory); !status.Ok()) return status;
  return directory.firstCluster;
}

// Unlike FindEntry, this keeps dot entries and volume labels, so callers must sort them out by
// name and attributes.
Result<std::vector<EntryInfo>> Volume::List(uint32_t directory) {
  Directory opened;
  if (Status status = OpenDirectory(directory, opened); !status.Ok()) return status;
  std::vector<EntryInfo> entries;
  Status status;
  for (uint32_t index = 0;; ++index) {
    const uint8_t* e = ReadEntry(opened, index, status);
    if (e == nullptr || IsEndOfDirectory(e)) break;
    if (IsFree(e) || IsLongNamePart(e)) continue;
    entries.push_back(EntryInfoOf(e, layout_.type, PlaceOf(opened, index)));
  }
  // A read fault part of the way through gives up the whole list rather than returning a short
  // one.
  if (!status.Ok()) return status;
  return entries;
}

Result<EntryInfo> Volume::FindIn(uint32_t directory, const dos::DosName& name) {
  Directory opened;
  if (Status status = OpenDirectory(directory, opened); !status.Ok()) return status;
  return FindEntry(opened, name);
}

}  // namespace pc::fat
