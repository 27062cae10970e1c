// The disk under a FAT volume: numbered sectors of one size, read and
// written whole, and a sync that makes every write before it durable. The
// host may reorder writes between two syncs; a sync is the only ordering
// there is.
#pragma once

#include <cstdint>

namespace pc::fat {

enum class IoResult : uint8_t {
  kOk,
  kOutOfRange,      // a sector beyond the device: nothing moved
  kReadError,       // the host read failed or came back short
  kWriteError,      // the host write or sync failed
  kWriteProtected,  // the device takes no writes: nothing written
};

// What the volume is writing, as it tells its device before the writes of
// each step: a device that records its writes keeps it with each, so that a
// record names its writes by what they did.
enum class WriteStep : uint8_t {
  kOther,
  kCreate,     // a new file's entry
  kData,       // a file's clusters
  kFat,        // the FAT copies
  kSize,       // an entry's size and first cluster
  kDelete,     // an entry (and its long name) marked free
  kRename,     // an entry's new name, or its copy in another directory
  kFsInfo,     // FAT32's free count
  kDirectory,  // a directory's new cluster, zeroed
};

class SectorDevice {
 public:
  SectorDevice() = default;
  SectorDevice(const SectorDevice&) = delete;
  SectorDevice& operator=(const SectorDevice&) = delete;
  virtual ~SectorDevice() = default;

  virtual uint32_t SectorBytes() const = 0;
  virtual uint64_t SectorCount() const = 0;
  virtual bool Writable() const = 0;
  // count sectors from first on, count * SectorBytes() bytes at data. A
  // range that does not lie wholly on the device moves nothing.
  virtual IoResult Read(uint64_t first, uint32_t count, uint8_t* data) = 0;
  virtual IoResult Write(uint64_t first, uint32_t count, const uint8_t* data) = 0;
  // Every write made before it is on the disk when it answers kOk.
  virtual IoResult Sync() = 0;
  // The writes from now on are for step; only a recording device cares.
  virtual void Doing(WriteStep /*step*/) {}
};

}  // namespace pc::fat
