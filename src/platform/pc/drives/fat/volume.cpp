// Mounting, faults, and the steps that make writes durable in order.
#include "platform/pc/drives/fat/volume.h"

#include <algorithm>
#include <utility>

#include "platform/pc/drives/fat/volume_parts.h"

namespace pc::fat {
namespace {

// The least a file's window holds; a larger cluster makes it one cluster.
constexpr uint32_t kWindowBytes = 256 * 1024;

}  // namespace

using platform::CriticalError;

Volume::Volume(std::unique_ptr<SectorDevice> device, const Layout& layout, dos::DosClock clock)
    : device_(std::move(device)),
      layout_(layout),
      clock_(std::move(clock)),
      fat_(layout),
      cache_(*device_) {
  const uint32_t cluster = layout_.ClusterBytes();
  windowBytes_ = std::max(kWindowBytes, cluster) / cluster * cluster;
}

Volume::~Volume() = default;

Result<std::unique_ptr<Volume>> Volume::Mount(std::unique_ptr<SectorDevice> device,
                                              const Layout& layout, dos::DosClock clock) {
  std::unique_ptr<Volume> volume(new Volume(std::move(device), layout, std::move(clock)));
  if (const IoResult result = volume->fat_.Load(*volume->device_); result != IoResult::kOk) {
    return volume->Fault(result, DiskArea::kFat, false);
  }
  if (layout.type == FatType::kFat32) {
    if (const IoResult result = volume->fsInfo_.Load(volume->cache_, layout.fsInfoSector);
        result != IoResult::kOk) {
      return volume->Fault(result, DiskArea::kSystem, false);
    }
    if (layout.IsDataCluster(volume->fsInfo_.NextFreeHint())) {
      volume->allocationHint_ = volume->fsInfo_.NextFreeHint();
    }
  }
  return Result<std::unique_ptr<Volume>>(std::move(volume));
}

Status Volume::Fault(IoResult result, DiskArea area, bool writing) const {
  CriticalError code = CriticalError::kGeneralFailure;
  switch (result) {
    case IoResult::kOk:
      return Status();
    case IoResult::kOutOfRange:
      code = CriticalError::kSectorNotFound;
      break;
    case IoResult::kReadError:
      code = CriticalError::kReadFault;
      break;
    case IoResult::kWriteError:
      code = CriticalError::kWriteFault;
      break;
    case IoResult::kWriteProtected:
      code = CriticalError::kWriteProtect;
      break;
  }
  return Status::Faulted({code, area, writing});
}

Status Volume::WriteProtected(DiskArea area) const {
  return Status::Faulted({CriticalError::kWriteProtect, area, true});
}

Status Volume::Damaged(CriticalError code, DiskArea area) const {
  return Status::Faulted({code, area, false});
}

Status Volume::Barrier() {
  return Fault(device_->Sync(), DiskArea::kData, true);
}

Status Volume::StartWriting(DiskArea area) {
  if (!Writable()) return WriteProtected(area);
  return BeginChange();
}

Status Volume::BeginChange() {
  if (fatChangedSinceTrue_) return Status();
  // Any change may leave lost clusters behind if it is cut short: the free
  // count on disk must not claim to be true by then.
  device_->Doing(WriteStep::kFsInfo);
  if (const IoResult result = fsInfo_.MarkUnknown(cache_); result != IoResult::kOk) {
    return Fault(result, DiskArea::kSystem, true);
  }
  fatChangedSinceTrue_ = true;
  return fsInfo_.Present() ? Barrier() : Status();
}

Status Volume::CommitFat() {
  if (Status status = BeginChange(); !status.Ok()) return status;
  // Data first: a chain never reaches the disk before the clusters it
  // links hold their bytes.
  if (Status status = WriteBackAll(); !status.Ok()) return status;
  if (Status status = Barrier(); !status.Ok()) return status;
  device_->Doing(WriteStep::kFat);
  if (const IoResult result = fat_.WriteOut(*device_); result != IoResult::kOk) {
    return Fault(result, DiskArea::kFat, true);
  }
  return Barrier();
}

Status Volume::Sync() {
  if (!Writable()) return Status();
  for (auto& node : nodes_) {
    if (!node) continue;
    if (Status status = FlushNode(*node); !status.Ok()) return status;
    if (node->references == 0) node.reset();
  }
  if (fat_.Dirty()) {
    if (Status status = CommitFat(); !status.Ok()) return status;
  }
  if (!fatChangedSinceTrue_) return Status();
  device_->Doing(WriteStep::kFsInfo);
  if (const IoResult result = fsInfo_.MarkTrue(cache_, fat_.FreeCount(), allocationHint_);
      result != IoResult::kOk) {
    return Fault(result, DiskArea::kSystem, true);
  }
  fatChangedSinceTrue_ = false;
  return Barrier();
}

FreeSpace Volume::GetFreeSpace() const {
  FreeSpace space;
  space.freeClusters = fat_.FreeCount();
  space.sectorsPerCluster = layout_.sectorsPerCluster;
  space.bytesPerSector = layout_.bytesPerSector;
  space.totalClusters = layout_.clusterCount;
  return space;
}

}  // namespace pc::fat
