// Putting one file in the place of another: the rename onto a file that the
// DOS kernel deleted in name only. A delete followed by a rename would leave
// the name without a file between the two; here every write leaves the
// replaced name on the old file or on the new one, whole, with at worst
// lost clusters:
//   1. the new file's entry (and its long name) is marked free, and synced:
//      a cut now leaves the old file and the new chain as lost clusters;
//   2. the old entry gets the new file's first cluster, size, date, time
//      and attributes in one sector write, and synced: its name and long
//      name stay; a cut now leaves the new file and the old chain lost;
//   3. the old chain is freed, synced, and FSInfo made true.
#include <cstring>

#include "platform/pc/drives/fat/volume.h"
#include "platform/pc/drives/fat/volume_parts.h"

namespace pc::fat {

using platform::CriticalError;
using platform::DosError;

namespace {

// The bytes of a directory entry that hold the time and date of its last
// write.
constexpr size_t kWrittenAt = 22;
constexpr size_t kWrittenBytes = 4;

}  // namespace

Status Volume::MayDelete(const EntryInfo& entry) {
  ClusterChain clusters;
  if (Status status = DeletableChain(entry, clusters); !status.Ok()) return status;
  if (!Writable()) return WriteProtected(DiskArea::kDirectory);
  return Status();
}

Status Volume::ReplaceIn(uint32_t fromDirectory, const dos::DosName& from, uint32_t toDirectory,
                         const dos::DosName& replaced, bool& replacedStays) {
  replacedStays = true;
  Directory source;
  if (Status status = OpenDirectory(fromDirectory, source); !status.Ok()) return status;
  Directory target;
  if (Status status = OpenDirectory(toDirectory, target); !status.Ok()) return status;
  const Result<EntryInfo> moved = FindEntry(source, from);
  if (!moved.Ok()) return moved.status;
  const Result<EntryInfo> old = FindEntry(target, replaced);
  if (!old.Ok()) return old.status;
  if ((moved.value.attributes & (dos::attribute::kDirectory | dos::attribute::kReadOnly)) != 0) {
    return Status::Refused(DosError::kAccessDenied);
  }
  // Everything that could stop the old file's delete is met before the
  // first write.
  if (Status status = MayDelete(old.value); !status.Ok()) return status;
  ClusterChain oldClusters;
  if (old.value.firstCluster != 0) {
    if (Status status = WalkChain(old.value.firstCluster, DiskArea::kFat, oldClusters);
        !status.Ok()) {
      return status;
    }
    // Only the clusters the size needs are the old file's to free (see
    // OpenNode): past them the chain may run into another's.
    oldClusters.resize(ClustersFor(old.value.size));
  }
  if (Status status = StartWriting(DiskArea::kDirectory); !status.Ok()) return status;
  // The new file as the disk has it: written out first if it is open.
  Node* node = FindNode(moved.value.place);
  if (node != nullptr) {
    if (Status status = FlushNode(*node); !status.Ok()) return status;
  }
  Status status;
  const uint8_t* e = ReadEntry(source, moved.value.place.index, status);
  if (e == nullptr) {
    return status.Ok() ? Damaged(CriticalError::kGeneralFailure, DiskArea::kDirectory) : status;
  }
  uint8_t copy[kEntryBytes];
  std::memcpy(copy, e, kEntryBytes);

  // 1. The new file's own entry goes. From its write on the old file is no
  // longer to be deleted: were its sync to fail, the new entry may be gone
  // from the disk, and the old file is all that is left of the route.
  replacedStays = false;
  device_->Doing(WriteStep::kDelete);
  status = RewriteEntry(source, moved.value.place, moved.value.name,
                        [](uint8_t* entry) { entry[0] = kFreeMark; });
  if (status.Ok()) status = Barrier();
  if (!status.Ok()) return status;
  // 2. The old entry names the new file.
  device_->Doing(WriteStep::kSize);
  status = ChangeEntry(old.value.place, [&](uint8_t*, uint8_t* entry) {
    entry[11] = Attributes(copy);
    SetFirstCluster(entry, layout_.type, FirstCluster(copy, layout_.type));
    SetFileSize(entry, FileSize(copy));
    std::memcpy(entry + kWrittenAt, copy + kWrittenAt, kWrittenBytes);
  });
  if (status.Ok()) status = Barrier();
  if (!status.Ok()) return status;
  for (auto& held : nodes_) {
    if (held && held->place == old.value.place) held.reset();
  }
  if (node != nullptr) {
    node->place = old.value.place;
    node->name = old.value.name;
  }
  // 3. The old chain goes.
  if (!oldClusters.empty()) {
    for (const uint32_t cluster : oldClusters) fat_.Set(cluster, 0);
    if (Status committed = CommitFat(); !committed.Ok()) return committed;
  }
  return Sync();
}

}  // namespace pc::fat
