// A file's bytes: clusters given to it as it grows, and its window moved,
// filled and written back in runs of neighbouring sectors.
#include <algorithm>
#include <cstring>

#include "platform/pc/drives/fat/volume.h"
#include "platform/pc/drives/fat/volume_parts.h"

namespace pc::fat {

using platform::DosError;

uint32_t Volume::Capacity(const Node& node) const {
  return static_cast<uint32_t>(
      std::min<uint64_t>(uint64_t{node.clusters.size()} * layout_.ClusterBytes(), UINT32_MAX));
}

uint32_t Volume::Grant(Node& node, uint32_t bytes) {
  const size_t needed = ClustersFor(bytes);
  while (node.clusters.size() < needed) {
    // Right after the file's last cluster when that is free: files stay in
    // one piece, read and written in long runs.
    const uint32_t hint = node.clusters.empty() ? allocationHint_ : node.clusters.back() + 1;
    const std::optional<uint32_t> cluster = fat_.FindFree(hint);
    if (!cluster) break;
    fat_.Set(*cluster, fat_.EndOfChain());
    if (!node.clusters.empty()) fat_.Set(node.clusters.back(), *cluster);
    node.clusters.push_back(*cluster);
    allocationHint_ = *cluster + 1;
  }
  return Capacity(node);
}

void Volume::FreeChainFrom(Node& node, size_t keep) {
  if (node.clusters.size() <= keep) return;
  if (keep > 0) fat_.Set(node.clusters[keep - 1], fat_.EndOfChain());
  for (size_t i = keep; i < node.clusters.size(); ++i) fat_.Set(node.clusters[i], 0);
  node.clusters.resize(keep);
}

Status Volume::TransferRuns(Node& node, uint32_t fileOffset, uint32_t bytes, uint8_t* buffer,
                            bool writing) {
  // fileOffset is sector-aligned; bytes are rounded up to whole sectors,
  // all within the file's clusters.
  const uint32_t bps = layout_.bytesPerSector;
  const uint32_t clusterBytes = layout_.ClusterBytes();
  uint64_t at = fileOffset;
  const uint64_t end = fileOffset + (uint64_t{bytes} + bps - 1) / bps * bps;
  while (at < end) {
    const size_t index = at / clusterBytes;
    // Never past the file's own clusters.
    if (index >= node.clusters.size()) {
      return Damaged(platform::CriticalError::kGeneralFailure, DiskArea::kData);
    }
    const uint64_t first = layout_.ClusterSector(node.clusters[index]) + at % clusterBytes / bps;
    // Extend the run while the next cluster follows on the disk.
    uint64_t runEnd = (index + 1) * uint64_t{clusterBytes};
    size_t next = index + 1;
    while (runEnd < end && next < node.clusters.size() &&
           node.clusters[next] == node.clusters[next - 1] + 1) {
      runEnd += clusterBytes;
      ++next;
    }
    runEnd = std::min(runEnd, end);
    const auto count = static_cast<uint32_t>((runEnd - at) / bps);
    uint8_t* data = buffer + (at - fileOffset);
    if (writing) device_->Doing(WriteStep::kData);
    const IoResult result =
        writing ? device_->Write(first, count, data) : device_->Read(first, count, data);
    if (result != IoResult::kOk) return Fault(result, DiskArea::kData, writing);
    at = runEnd;
  }
  return Status();
}

Status Volume::WriteBack(Node& node) {
  if (node.dirtyEnd <= node.dirtyStart) return Status();
  const uint32_t bps = layout_.bytesPerSector;
  const uint32_t from = node.dirtyStart / bps * bps;
  const Status status = TransferRuns(node, node.windowStart + from, node.dirtyEnd - from,
                                     node.window.get() + from, true);
  if (status.Ok()) node.dirtyStart = node.dirtyEnd = 0;
  return status;
}

Status Volume::WriteBackAll() {
  for (const auto& node : nodes_) {
    if (!node) continue;
    if (Status status = WriteBack(*node); !status.Ok()) return status;
  }
  return Status();
}

Status Volume::MoveWindow(Node& node, uint32_t offset) {
  const uint32_t start = offset - offset % windowBytes_;
  if (node.windowLoaded && node.windowStart == start) return Status();
  if (Status status = WriteBack(node); !status.Ok()) return status;
  if (!node.window) node.window = std::make_unique<uint8_t[]>(windowBytes_);
  node.windowLoaded = false;
  // What lies within the file comes from the disk; past its end the window
  // holds zeros.
  const uint32_t inFile =
      node.size > start ? static_cast<uint32_t>(std::min<uint64_t>(windowBytes_, node.size - start))
                        : 0;
  if (inFile > 0) {
    if (Status status = TransferRuns(node, start, inFile, node.window.get(), false); !status.Ok()) {
      return status;
    }
  }
  std::memset(node.window.get() + inFile, 0, windowBytes_ - inFile);
  node.windowStart = start;
  node.windowLoaded = true;
  return Status();
}

template <typename Step>
Result<uint32_t> Volume::EachWindowPiece(Node& node, uint32_t offset, uint32_t count, Step step) {
  uint32_t done = 0;
  while (done < count) {
    const uint32_t at = offset + done;
    if (Status status = MoveWindow(node, at); !status.Ok()) {
      if (done > 0) break;
      return status;
    }
    const uint32_t within = at - node.windowStart;
    const uint32_t piece = std::min(count - done, windowBytes_ - within);
    step(node.window.get() + within, done, piece);
    done += piece;
  }
  return done;
}

Result<uint32_t> Volume::Read(FileId file, uint32_t offset, uint8_t* data, uint32_t count) {
  Node* node = NodeOf(file);
  if (node == nullptr) return Status::Refused(DosError::kInvalidHandle);
  if (offset >= node->size) return 0u;
  count = std::min(count, node->size - offset);
  return EachWindowPiece(*node, offset, count, [&](uint8_t* window, uint32_t done, uint32_t piece) {
    std::memcpy(data + done, window, piece);
  });
}

Status Volume::ZeroFill(Node& node, uint32_t from, uint32_t to) {
  while (from < to) {
    if (Status status = MoveWindow(node, from); !status.Ok()) return status;
    const uint32_t within = from - node.windowStart;
    const uint32_t piece = std::min(to - from, windowBytes_ - within);
    std::memset(node.window.get() + within, 0, piece);
    MarkDirty(node, within, piece);
    from += piece;
  }
  return Status();
}

void Volume::MarkDirty(Node& node, uint32_t within, uint32_t bytes) {
  if (node.dirtyEnd <= node.dirtyStart) {
    node.dirtyStart = within;
    node.dirtyEnd = within + bytes;
    return;
  }
  node.dirtyStart = std::min(node.dirtyStart, within);
  node.dirtyEnd = std::max(node.dirtyEnd, within + bytes);
}

Result<uint32_t> Volume::Write(FileId file, uint32_t offset, const uint8_t* data, uint32_t count) {
  Node* node = NodeOf(file);
  if (node == nullptr) return Status::Refused(DosError::kInvalidHandle);
  if (!Writable()) return WriteProtected(DiskArea::kData);
  if (count == 0) {
    if (Status status = SetSize(file, offset); !status.Ok()) return status;
    return 0u;
  }
  // A FAT file holds at most 4 GB less one byte.
  count = std::min(count, UINT32_MAX - offset);
  if (count == 0) return 0u;
  // A full volume takes what fits in the clusters it still had.
  const uint32_t capacity = Grant(*node, offset + count);
  if (capacity <= offset) return 0u;
  count = std::min(count, capacity - offset);
  if (offset > node->size) {
    if (Status status = ZeroFill(*node, node->size, offset); !status.Ok()) return status;
  }
  const Result<uint32_t> written =
      EachWindowPiece(*node, offset, count, [&](uint8_t* window, uint32_t done, uint32_t piece) {
        std::memcpy(window, data + done, piece);
        MarkDirty(*node, static_cast<uint32_t>(window - node->window.get()), piece);
        node->size = std::max(node->size, offset + done + piece);
      });
  if (written.Ok()) node->written = true;
  return written;
}

}  // namespace pc::fat
