// Open files: opening, creating, cutting, flushing and closing them.
#include <algorithm>
#include <utility>
#include <vector>

#include "platform/pc/drives/fat/volume.h"
#include "platform/pc/drives/fat/volume_parts.h"

namespace pc::fat {
namespace {

constexpr uint8_t kCreatable = dos::attribute::kReadOnly | dos::attribute::kHidden |
                               dos::attribute::kSystem | dos::attribute::kArchive;

}  // namespace

using platform::CriticalError;
using platform::DosError;

Volume::Node* Volume::NodeOf(FileId file) const {
  return file < nodes_.size() ? nodes_[file].get() : nullptr;
}

Volume::Node* Volume::FindNode(const EntryPlace& place) const {
  for (const auto& node : nodes_) {
    if (node && node->place == place) return node.get();
  }
  return nullptr;
}

bool Volume::HeldElsewhere(const Node* self, const ClusterChain& clusters, size_t from) const {
  if (from >= clusters.size()) return false;
  // The other files' runs as stretches [first, end) of cluster numbers, by
  // first; reach[i] is the furthest end among the first i + 1, so that a
  // stretch [a, b) meets one of them when the furthest end of those that
  // start before b lies past a.
  std::vector<std::pair<uint32_t, uint32_t>> held;
  for (const auto& node : nodes_) {
    if (!node || node.get() == self) continue;
    for (const ClusterChain::Run& run : node->clusters.Runs()) {
      held.emplace_back(run.first, run.first + run.count);
    }
  }
  if (held.empty()) return false;
  std::sort(held.begin(), held.end());
  std::vector<uint32_t> reach(held.size());
  uint32_t furthest = 0;
  for (size_t i = 0; i < held.size(); ++i) reach[i] = furthest = std::max(furthest, held[i].second);
  for (const ClusterChain::Run& run : clusters.Runs()) {
    if (run.start + run.count <= from) continue;
    const uint32_t skip = from > run.start ? static_cast<uint32_t>(from - run.start) : 0;
    const uint32_t a = run.first + skip;
    const uint32_t b = run.first + run.count;
    const auto before = std::lower_bound(held.begin(), held.end(), b,
                                         [](const std::pair<uint32_t, uint32_t>& stretch,
                                            uint32_t end) { return stretch.first < end; });
    if (before != held.begin() && reach[static_cast<size_t>(before - held.begin()) - 1] > a) {
      return true;
    }
  }
  return false;
}

Result<FileId> Volume::OpenNode(const EntryInfo& entry) {
  for (size_t i = 0; i < nodes_.size(); ++i) {
    if (nodes_[i] && nodes_[i]->place == entry.place) {
      ++nodes_[i]->references;
      return static_cast<FileId>(i);
    }
  }
  auto node = std::make_unique<Node>();
  node->place = entry.place;
  node->name = entry.name;
  node->attributes = entry.attributes;
  node->size = entry.size;
  node->diskSize = entry.size;
  node->diskFirstCluster = entry.firstCluster;
  node->references = 1;
  if (entry.firstCluster != 0) {
    if (Status status = WalkChain(entry.firstCluster, DiskArea::kFat, node->clusters);
        !status.Ok()) {
      return status;
    }
  }
  // A chain that ends before the file does.
  const uint64_t needed =
      (uint64_t{entry.size} + layout_.ClusterBytes() - 1) / layout_.ClusterBytes();
  if (node->clusters.size() < needed)
    return Damaged(CriticalError::kGeneralFailure, DiskArea::kFat);
  // A chain that runs into an open file's: writing this file, or cutting
  // its chain back to its size, would change or free the other's clusters.
  if (HeldElsewhere(nullptr, node->clusters, 0)) return CrossLinked();
  // Clusters past those the size needs are not the file's to use or free:
  // they may be another file's or a directory's that the chain runs into.
  // Left alone they are at worst lost clusters.
  node->clusters.resize(static_cast<size_t>(needed));
  const auto free = std::find(nodes_.begin(), nodes_.end(), nullptr);
  if (free != nodes_.end()) {
    *free = std::move(node);
    return static_cast<FileId>(free - nodes_.begin());
  }
  nodes_.push_back(std::move(node));
  return static_cast<FileId>(nodes_.size() - 1);
}

Result<FileId> Volume::CreateIn(uint32_t directory, const dos::DosName& name, uint8_t attributes) {
  Directory opened;
  if (Status status = OpenDirectory(directory, opened); !status.Ok()) return status;
  return CreateIn(opened, name, attributes);
}

Result<FileId> Volume::CreateIn(Directory& directory, const dos::DosName& name,
                                uint8_t attributes) {
  if ((attributes & ~kCreatable) != 0) return Status::Refused(DosError::kAccessDenied);
  if (name.HasWildcard()) return Status::Refused(DosError::kPathNotFound);
  attributes |= dos::attribute::kArchive;
  const Result<EntryInfo> found = FindEntry(directory, name);
  if (found.status.IsFault()) return found.status;
  if (found.Ok()) {
    if ((found.value.attributes & (dos::attribute::kDirectory | dos::attribute::kReadOnly)) != 0) {
      return Status::Refused(DosError::kAccessDenied);
    }
    // The chain is known to be sound before anything is written.
    const Result<FileId> opened = OpenNode(found.value);
    if (!opened.Ok()) return opened;
    Status status;
    if (HeldElsewhere(NodeOf(opened.value), NodeOf(opened.value)->clusters, 0)) {
      status = CrossLinked();
    }
    if (status.Ok()) status = StartWriting(DiskArea::kDirectory);
    if (status.Ok()) status = TruncateToZero(*NodeOf(opened.value), attributes);
    if (!status.Ok()) {
      Close(opened.value);
      return status;
    }
    return opened;
  }
  if (Status status = StartWriting(DiskArea::kDirectory); !status.Ok()) return status;
  const Result<EntryPlace> slot = FreeSlot(directory);
  if (!slot.Ok()) return slot.status;
  const dos::DosStamp now = clock_();
  device_->Doing(WriteStep::kCreate);
  Status status = ChangeEntry(slot.value, [&](uint8_t*, uint8_t* e) {
    std::fill(e, e + kEntryBytes, 0);
    SetEntryName(e, name);
    e[11] = attributes;
    SetCreated(e, now);
    SetWritten(e, now);
  });
  if (status.Ok()) status = Barrier();
  if (!status.Ok()) return status;
  EntryInfo entry;
  entry.name = name;
  entry.attributes = attributes;
  entry.place = slot.value;
  return OpenNode(entry);
}

Status Volume::TruncateToZero(Node& node, uint8_t attributes) {
  // The entry lets go of the chain in one write; the chain is freed after.
  node.windowLoaded = false;
  node.dirtyStart = node.dirtyEnd = 0;
  node.size = 0;
  const dos::DosStamp now = clock_();
  device_->Doing(WriteStep::kSize);
  Status status = ChangeEntry(node.place, [&](uint8_t*, uint8_t* e) {
    SetFirstCluster(e, layout_.type, 0);
    SetFileSize(e, 0);
    SetWritten(e, now);
    e[11] = attributes;
  });
  if (status.Ok()) status = Barrier();
  if (!status.Ok()) return status;
  node.attributes = attributes;
  node.diskSize = 0;
  node.diskFirstCluster = 0;
  node.written = false;
  if (node.clusters.empty()) return Status();
  FreeChainFrom(node, 0);
  node.diskClusters = 0;
  return CommitFat();
}

Status Volume::WriteEntryOf(Node& node, size_t clusters) {
  const uint32_t first = clusters == 0 ? 0 : node.clusters[0];
  const dos::DosStamp now = clock_();
  device_->Doing(WriteStep::kSize);
  Status status = ChangeEntry(node.place, [&](uint8_t*, uint8_t* e) {
    SetFirstCluster(e, layout_.type, first);
    SetFileSize(e, node.size);
    SetWritten(e, now);
    e[11] |= dos::attribute::kArchive;
  });
  if (status.Ok()) status = Barrier();
  if (!status.Ok()) return status;
  node.attributes |= dos::attribute::kArchive;
  node.diskSize = node.size;
  node.diskFirstCluster = first;
  return Status();
}

size_t Volume::ClustersFor(uint32_t size) const {
  return static_cast<size_t>((uint64_t{size} + layout_.ClusterBytes() - 1) /
                             layout_.ClusterBytes());
}

Status Volume::Flush(FileId file) {
  Node* node = NodeOf(file);
  if (node == nullptr) return Status::Refused(DosError::kInvalidHandle);
  return FlushNode(*node);
}

Status Volume::FlushNode(Node& node) {
  if (!node.written) return Status();
  const size_t needed = ClustersFor(node.size);
  // A file left with no data lets go of its chain in its entry first.
  const bool dropsChain = needed == 0 && node.diskFirstCluster != 0;
  if (HeldElsewhere(&node, node.clusters, needed)) return CrossLinked();
  if (fat_.Dirty() || dropsChain || node.clusters.size() > needed) {
    if (Status status = BeginChange(); !status.Ok()) return status;
  }
  if (!dropsChain && node.clusters.size() > needed) FreeChainFrom(node, needed);
  // The data, then the chain, then the entry.
  Status status;
  if (fat_.Dirty()) {
    status = CommitFat();
  } else {
    status = WriteBack(node);
    if (status.Ok()) status = Barrier();
  }
  if (status.Ok()) status = WriteEntryOf(node, needed);
  if (!status.Ok()) return status;
  node.written = false;
  if (dropsChain && !node.clusters.empty()) FreeChainFrom(node, 0);
  node.diskClusters = node.clusters.size();
  return dropsChain ? CommitFat() : Status();
}

Status Volume::Shrink(Node& node, uint32_t size) {
  if (Status status = FlushNode(node); !status.Ok()) return status;
  const size_t needed = ClustersFor(size);
  if (HeldElsewhere(&node, node.clusters, needed)) return CrossLinked();
  if (Status status = BeginChange(); !status.Ok()) return status;
  node.size = size;
  if (Status status = WriteEntryOf(node, needed); !status.Ok()) return status;
  if (node.clusters.size() <= needed) return Status();
  FreeChainFrom(node, needed);
  node.diskClusters = needed;
  return CommitFat();
}

Status Volume::SetSize(FileId file, uint32_t size) {
  Node* node = NodeOf(file);
  if (node == nullptr) return Status::Refused(DosError::kInvalidHandle);
  if (!Writable()) return WriteProtected(DiskArea::kData);
  if (size < node->size) return Shrink(*node, size);
  // Growing stops where the volume does.
  size = std::min(size, Grant(*node, size));
  if (size > node->size) {
    if (Status status = ZeroFill(*node, node->size, size); !status.Ok()) return status;
    node->size = size;
  }
  node->written = true;
  return Status();
}

uint32_t Volume::Size(FileId file) const {
  const Node* node = NodeOf(file);
  return node == nullptr ? 0 : node->size;
}

uint8_t Volume::FileAttributes(FileId file) const {
  const Node* node = NodeOf(file);
  return node == nullptr ? 0 : node->attributes;
}

bool Volume::Dirty(FileId file) const {
  const Node* node = NodeOf(file);
  return node != nullptr && node->dirtyEnd > node->dirtyStart;
}

bool Volume::Unsynced(FileId file) const {
  const Node* node = NodeOf(file);
  return node != nullptr && node->written;
}

Status Volume::WriteOut(FileId file) {
  Node* node = NodeOf(file);
  if (node == nullptr) return Status::Refused(DosError::kInvalidHandle);
  return WriteBack(*node);
}

void Volume::Discard(FileId file) {
  Node* node = NodeOf(file);
  if (node == nullptr || !node->written) return;
  node->windowLoaded = false;
  node->dirtyStart = node->dirtyEnd = 0;
  node->size = node->diskSize;
  // The chain on the disk is as long as the size there needs, or longer.
  FreeChainFrom(*node, std::max(ClustersFor(node->diskSize), node->diskClusters));
  node->written = false;
}

EntryPlace Volume::PlaceOf(FileId file) const {
  const Node* node = NodeOf(file);
  return node == nullptr ? EntryPlace{} : node->place;
}

Status Volume::Close(FileId file) {
  Node* node = NodeOf(file);
  if (node == nullptr) return Status::Refused(DosError::kInvalidHandle);
  const Status status = FlushNode(*node);
  node->references = std::max(node->references - 1, 0);
  // A file that could not be flushed stays, unreferenced, for the next
  // sync to try again.
  if (node->references == 0 && status.Ok()) nodes_[file].reset();
  return status;
}

}  // namespace pc::fat
