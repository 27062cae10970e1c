// The volume's own records of a directory it reads and a file it holds
// open; shared by the files that implement Volume, seen by nothing else.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/pc/drives/fat/volume.h"

namespace pc::fat {

struct Volume::Directory {
  uint32_t firstCluster = 0;  // 0: the fixed root of FAT12/16
  ClusterChain clusters;
  uint32_t entryCount = 0;
};

// One open file, shared by every handle on it. Its data passes through a
// window: an aligned stretch of the file held in memory, read from the disk
// in one go and written back in runs of neighbouring clusters when the
// window moves or the file is flushed.
struct Volume::Node {
  EntryPlace place;
  dos::DosName name;
  uint8_t attributes = 0;
  uint32_t size = 0;
  ClusterChain clusters;  // the chain, as the FAT in memory has it
  uint32_t diskSize = 0;  // as the entry on disk says
  uint32_t diskFirstCluster = 0;
  size_t diskClusters = 0;  // of the chain as the last flush left it
  bool written = false;     // since the last flush: the entry is due
  int references = 0;

  std::unique_ptr<uint8_t[]> window;
  bool windowLoaded = false;
  uint32_t windowStart = 0;
  uint32_t dirtyStart = 0;  // the changed bytes, relative to windowStart
  uint32_t dirtyEnd = 0;
};

// What the entry at e, found at place, says.
EntryInfo EntryInfoOf(const uint8_t* e, FatType type, const EntryPlace& place);

}  // namespace pc::fat
