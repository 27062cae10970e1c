// Deleting and renaming: the services that work on names.
#include <cstring>

#include "platform/pc/drives/fat/volume.h"
#include "platform/pc/drives/fat/volume_parts.h"

namespace pc::fat {

using platform::CriticalError;
using platform::DosError;

Status Volume::DeleteIn(uint32_t directory, const dos::DosName& name) {
  Directory opened;
  if (Status status = OpenDirectory(directory, opened); !status.Ok()) return status;
  return DeleteIn(opened, name);
}

Status Volume::DeleteIn(Directory& directory, const dos::DosName& name) {
  const Result<EntryInfo> found = FindEntry(directory, name);
  if (!found.Ok()) return found.status;
  const EntryInfo& entry = found.value;
  ClusterChain clusters;
  if (Status status = DeletableChain(entry, clusters); !status.Ok()) return status;
  const Node* node = FindNode(entry.place);
  // Only the clusters the size needs are freed (see OpenNode).
  clusters.resize(ClustersFor(entry.size));
  if (Status status = StartWriting(DiskArea::kDirectory); !status.Ok()) return status;
  device_->Doing(WriteStep::kDelete);
  if (Status status =
          RewriteEntry(directory, entry.place, entry.name, [](uint8_t* e) { e[0] = kFreeMark; });
      !status.Ok()) {
    return status;
  }
  for (auto& held : nodes_) {
    if (held.get() == node) held.reset();
  }
  if (clusters.empty()) return Barrier();
  // The entry is free on the disk before its clusters are.
  for (const uint32_t cluster : clusters) fat_.Set(cluster, 0);
  return CommitFat();
}

Status Volume::DeletableChain(const EntryInfo& entry, ClusterChain& clusters) {
  if ((entry.attributes & (dos::attribute::kDirectory | dos::attribute::kReadOnly)) != 0) {
    return Status::Refused(DosError::kAccessDenied);
  }
  // Deleting an open file would leave its handles writing into clusters
  // that belong to nobody.
  const Node* node = FindNode(entry.place);
  if (node != nullptr && node->references > 0) return Status::Refused(DosError::kAccessDenied);
  // The whole chain is known to be sound before anything is written.
  clusters.clear();
  if (entry.firstCluster != 0) {
    if (Status status = WalkChain(entry.firstCluster, DiskArea::kFat, clusters); !status.Ok()) {
      return status;
    }
  }
  if (clusters.size() < ClustersFor(entry.size)) {
    return Damaged(CriticalError::kGeneralFailure, DiskArea::kFat);
  }
  if (HeldElsewhere(nullptr, clusters, 0)) return CrossLinked();
  return Status();
}

Status Volume::RenameIn(uint32_t fromDirectory, const dos::DosName& from, uint32_t toDirectory,
                        const dos::DosName& to) {
  Directory source;
  if (Status status = OpenDirectory(fromDirectory, source); !status.Ok()) return status;
  Directory target;
  if (Status status = OpenDirectory(toDirectory, target); !status.Ok()) return status;
  return RenameIn(source, from, target, to);
}

Status Volume::RenameIn(Directory& fromDirectory, const dos::DosName& fromName,
                        Directory& toDirectory, const dos::DosName& toName) {
  const Result<EntryInfo> found = FindEntry(fromDirectory, fromName);
  if (!found.Ok()) return found.status;
  const EntryInfo& entry = found.value;
  if (toName.HasWildcard()) return Status::Refused(DosError::kPathNotFound);
  const Result<EntryInfo> existing = FindEntry(toDirectory, toName);
  if (existing.status.IsFault()) return existing.status;
  // DOS never replaces a file by renaming another onto it.
  if (existing.Ok()) return Status::Refused(DosError::kAccessDenied);
  if ((entry.attributes & dos::attribute::kReadOnly) != 0) {
    return Status::Refused(DosError::kAccessDenied);
  }
  const bool sameDirectory = fromDirectory.firstCluster == toDirectory.firstCluster;
  // A directory that moved would keep a ".." entry naming its old parent.
  if (!sameDirectory && (entry.attributes & dos::attribute::kDirectory) != 0) {
    return Status::Refused(DosError::kAccessDenied);
  }
  if (Status status = StartWriting(DiskArea::kDirectory); !status.Ok()) return status;
  device_->Doing(WriteStep::kRename);
  Node* node = FindNode(entry.place);
  if (sameDirectory) {
    // The new name replaces the old in one sector write.
    Status status = RewriteEntry(fromDirectory, entry.place, entry.name,
                                 [&](uint8_t* e) { SetEntryName(e, toName); });
    if (status.Ok()) status = Barrier();
    if (status.Ok() && node != nullptr) node->name = toName;
    return status;
  }
  // The new entry is on the disk before the old one is freed.
  const Result<EntryPlace> slot = FreeSlot(toDirectory);
  if (!slot.Ok()) return slot.status;
  device_->Doing(WriteStep::kRename);
  Status status;
  const uint8_t* old = ReadEntry(fromDirectory, entry.place.index, status);
  if (old == nullptr)
    return status.Ok() ? Damaged(CriticalError::kGeneralFailure, DiskArea::kDirectory) : status;
  uint8_t copy[kEntryBytes];
  std::memcpy(copy, old, kEntryBytes);
  SetEntryName(copy, toName);
  status =
      ChangeEntry(slot.value, [&](uint8_t*, uint8_t* e) { std::memcpy(e, copy, kEntryBytes); });
  if (status.Ok()) status = Barrier();
  if (status.Ok()) {
    status =
        RewriteEntry(fromDirectory, entry.place, entry.name, [](uint8_t* e) { e[0] = kFreeMark; });
  }
  if (status.Ok()) status = Barrier();
  if (status.Ok() && node != nullptr) {
    node->place = slot.value;
    node->name = toName;
  }
  return status;
}

}  // namespace pc::fat
