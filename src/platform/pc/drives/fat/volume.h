// A mounted FAT12, FAT16 or FAT32 volume and the file services DOS builds
// on it, for a kernel that walks paths itself: directories found by their
// 8.3 names and listed, files in them found, opened, created, read,
// written, cut, closed, deleted, renamed and put in another's place, free
// space counted. Answers are DOS's: a refusal carries the DOS error code,
// a disk fault the critical error DOS would raise (see status.h).
//
// Damage is never followed blindly: a cluster chain that loops, leaves the
// volume or ends before its file does, and a directory whose cluster lies
// outside the volume, stop the operation with a disk fault (sector not
// found when a number leads outside the volume, general failure otherwise)
// before anything is written; so does a chain to be freed or cut that runs
// into the chain of a file that is open. A device that takes no writes
// answers the write-protect fault to every operation that would write.
//
// Order of writes, so that a power cut at any instant leaves at worst lost
// clusters (the device syncs between every two steps whose order matters):
// - a file's data, then its FAT chain, then its directory entry's size and
//   first cluster, written when the file is closed after writing (or
//   flushed, or the volume synced); a file that gets its first clusters
//   thus appears in one sector write, complete;
// - a delete marks the entry (and its long-name parts) free before its
//   chain is freed; a long name's parts in other sectors than the entry's
//   are freed, and synced, before the entry (a cut between leaves a short
//   name without its long one, never parts that belong to no entry);
// - a rename within a directory rewrites the name in its entry: one sector
//   write; between directories the new entry is written before the old one
//   is marked free (a cut between the two leaves both entries on one
//   chain, never neither);
// - a file cut to a smaller size gets its entry's size first, then the
//   shorter chain;
// - a directory grows by a zeroed cluster, linked into its chain before an
//   entry is put in it;
// - a file put in the place of another (ReplaceIn) loses its own entry
//   first, then the other's entry names its chain, size and date in one
//   sector write, then the other's chain is freed;
// - FAT32's FSInfo count is marked unknown before the FAT first changes and
//   made true again when the volume is synced.
// A file that already has clusters on disk and grows past them gets its
// longer chain before its larger size: a cut between the two leaves a
// chain longer than the size says, which the checker cuts back.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/pc/drives/dos/dos_name.h"
#include "platform/pc/drives/dos/dos_stamp.h"
#include "platform/pc/drives/fat/cluster_chain.h"
#include "platform/pc/drives/fat/dir_entry.h"
#include "platform/pc/drives/fat/fat_table.h"
#include "platform/pc/drives/fat/fs_info.h"
#include "platform/pc/drives/fat/layout.h"
#include "platform/pc/drives/fat/sector_cache.h"
#include "platform/pc/drives/fat/sector_device.h"
#include "platform/pc/drives/fat/status.h"

namespace pc::fat {

// Where a directory entry sits: the directory (its first cluster, 0 for the
// fixed root of FAT12/16), its index there, and its sector and byte.
struct EntryPlace {
  uint32_t directory = 0;
  uint32_t index = 0;
  uint64_t sector = 0;
  uint32_t offset = 0;
  friend bool operator==(const EntryPlace&, const EntryPlace&) = default;
};

// A directory entry as lookups and searches give it.
struct EntryInfo {
  dos::DosName name;
  uint8_t attributes = 0;
  uint16_t time = 0;  // of the last write, DOS's packed form
  uint16_t date = 0;
  uint32_t size = 0;
  uint32_t firstCluster = 0;
  EntryPlace place;
};

// An open file of the volume. Every OpenEntry and CreateIn gives one that
// Close must give back; opening a file that is open shares its state.
using FileId = uint32_t;

struct FreeSpace {
  uint32_t freeClusters = 0;
  uint32_t sectorsPerCluster = 0;
  uint32_t bytesPerSector = 0;
  uint32_t totalClusters = 0;
};

class Volume {
 public:
  // Reads the FAT (and FAT32's FSInfo). A read that fails is a fault. The
  // clock stamps what the volume creates and writes.
  static Result<std::unique_ptr<Volume>> Mount(std::unique_ptr<SectorDevice> device,
                                               const Layout& layout, dos::DosClock clock);
  Volume(const Volume&) = delete;
  Volume& operator=(const Volume&) = delete;
  ~Volume();

  const Layout& VolumeLayout() const { return layout_; }
  bool Writable() const { return device_->Writable(); }

  // A directory is named by its first cluster (0 for the fixed root of
  // FAT12/16), as FindDirectory answers it.
  //
  // The directory the names lead to from the root (none: the root): 3
  // (path not found) when one on the way is missing or is a file.
  Result<uint32_t> FindDirectory(const std::vector<dos::DosName>& path);
  // Every entry DOS can see, in the directory's order: files, directories,
  // "." and "..", and volume labels.
  Result<std::vector<EntryInfo>> List(uint32_t directory);
  // The entry a name names (no volume label, "." or "..", long-name part
  // or free entry); 2 (file not found) when there is none.
  Result<EntryInfo> FindIn(uint32_t directory, const dos::DosName& name);
  // Opens a file entry found in a directory, whatever its attributes.
  Result<FileId> OpenEntry(const EntryInfo& entry) { return OpenNode(entry); }
  // Function 3Ch: a new empty file with attributes (read-only, hidden,
  // system; archive is always set), or an existing one cut to nothing and
  // given them. 5 for a directory, a read-only file, or attributes naming a
  // volume label or directory; 52h (cannot make entry) when the directory
  // is full and cannot grow.
  Result<FileId> CreateIn(uint32_t directory, const dos::DosName& name, uint8_t attributes);
  // Up to count bytes from offset on; fewer at the end of the file.
  Result<uint32_t> Read(FileId file, uint32_t offset, uint8_t* data, uint32_t count);
  // count bytes at offset, the file growing as needed (a gap before offset
  // reads as zeros). A full volume writes up to the end of the last cluster
  // it could give: the count written is short. count 0 sets the size to
  // offset, as function 40h does with a count of zero.
  Result<uint32_t> Write(FileId file, uint32_t offset, const uint8_t* data, uint32_t count);
  Status SetSize(FileId file, uint32_t size);
  uint32_t Size(FileId file) const;
  uint8_t FileAttributes(FileId file) const;
  // Makes what was written to the file durable, its entry's size, first
  // cluster, date and time (and archive bit) included.
  Status Flush(FileId file);
  // Gives the file back, flushing it first when it was written since.
  Status Close(FileId file);
  // Holds data the disk does not have yet.
  bool Dirty(FileId file) const;
  // Was written since its last flush: its entry is due.
  bool Unsynced(FileId file) const;
  // Writes the data the file holds to its clusters, with no sync and
  // nothing else: the entry still says what it said.
  Status WriteOut(FileId file);
  // Forgets what was written since the last flush: size, data and the
  // clusters taken for them are as the disk has them.
  void Discard(FileId file);
  // Where the file's entry is now (a rename to another directory moves it).
  EntryPlace PlaceOf(FileId file) const;

  // Function 41h: 5 for a directory, a read-only file or an open one.
  Status DeleteIn(uint32_t directory, const dos::DosName& name);
  // Function 56h: 5 when the new name exists, the old file is read-only, or
  // a directory would move to another directory.
  Status RenameIn(uint32_t fromDirectory, const dos::DosName& from, uint32_t toDirectory,
                  const dos::DosName& to);
  // What DeleteIn would refuse or meet before it writes, for the entry
  // found; nothing is written.
  Status MayDelete(const EntryInfo& entry);
  // Puts the file from in the place of the file replaced of toDirectory,
  // under replaced's name, so that a cut at any write leaves replaced's
  // entry naming the old file or the new one, whole (volume_replace.cpp).
  // replacedStays tells whether the old file is still there as it was.
  Status ReplaceIn(uint32_t fromDirectory, const dos::DosName& from, uint32_t toDirectory,
                   const dos::DosName& replaced, bool& replacedStays);

  FreeSpace GetFreeSpace() const;
  // Flushes every written file and makes FSInfo true: the volume is as
  // clean on disk as a checker wants it.
  Status Sync();

 private:
  struct Node;
  struct Directory;

  Volume(std::unique_ptr<SectorDevice> device, const Layout& layout, dos::DosClock clock);

  // Faults.
  Status Fault(IoResult result, DiskArea area, bool writing) const;
  Status WriteProtected(DiskArea area) const;
  Status Damaged(platform::CriticalError code, DiskArea area) const;
  // A chain that runs into another file's: damage found before anything is
  // written, since freeing it would free the other file's clusters too.
  Status CrossLinked() const {
    return Damaged(platform::CriticalError::kGeneralFailure, DiskArea::kFat);
  }

  // Chains and directories.
  Status WalkChain(uint32_t first, DiskArea area, ClusterChain& clusters) const;
  Status OpenDirectory(uint32_t firstCluster, Directory& directory) const;
  Status RootDirectory(Directory& directory) const;
  Status WalkDirectories(const std::vector<dos::DosName>& names, Directory& directory);
  uint64_t EntrySector(const Directory& directory, uint32_t index) const;
  EntryPlace PlaceOf(const Directory& directory, uint32_t index) const;
  // The entry at index, or nullptr at the directory's end (a read failure
  // sets status).
  const uint8_t* ReadEntry(const Directory& directory, uint32_t index, Status& status);
  Result<EntryInfo> FindEntry(const Directory& directory, const dos::DosName& name);
  Result<EntryPlace> FreeSlot(Directory& directory);
  Status Grow(Directory& directory);
  std::vector<EntryPlace> LongNameParts(const Directory& directory, const EntryPlace& place,
                                        const dos::DosName& name);
  Result<FileId> CreateIn(Directory& directory, const dos::DosName& name, uint8_t attributes);
  Status DeleteIn(Directory& directory, const dos::DosName& name);
  Status RenameIn(Directory& fromDirectory, const dos::DosName& fromName, Directory& toDirectory,
                  const dos::DosName& toName);
  // Writes an entry's sector with change applied to it (the sector's
  // bytes, the entry's bytes).
  Status ChangeEntry(const EntryPlace& place,
                     const std::function<void(uint8_t* sector, uint8_t* entry)>& change);
  Status MarkFree(const std::vector<EntryPlace>& places);
  // Applies change to the entry named name and frees its long-name parts,
  // those in other sectors first (see the order above).
  Status RewriteEntry(const Directory& directory, const EntryPlace& place, const dos::DosName& name,
                      const std::function<void(uint8_t*)>& change);

  // Durability. BeginChange comes before the first write of every change
  // that frees or takes clusters; StartWriting is that, or the
  // write-protect fault.
  Status StartWriting(DiskArea area);
  Status BeginChange();
  Status Barrier();
  Status CommitFat();

  // Files.
  Result<FileId> OpenNode(const EntryInfo& entry);
  Node* NodeOf(FileId file) const;
  Node* FindNode(const EntryPlace& place) const;
  uint32_t Capacity(const Node& node) const;
  uint32_t Grant(Node& node, uint32_t bytes);
  void FreeChainFrom(Node& node, size_t keep);
  // Some of clusters from index from on belong to an open file other than
  // self: a chain to be freed that would take another file's clusters.
  bool HeldElsewhere(const Node* self, const ClusterChain& clusters, size_t from) const;
  // The checks of a delete before anything is written: not a directory or
  // read-only, not open, its whole chain sound and held by no open file.
  // clusters gets the chain.
  Status DeletableChain(const EntryInfo& entry, ClusterChain& clusters);
  size_t ClustersFor(uint32_t size) const;
  Status FlushNode(Node& node);
  Status TruncateToZero(Node& node, uint8_t attributes);
  Status Shrink(Node& node, uint32_t size);
  Status WriteBack(Node& node);
  Status WriteBackAll();
  Status MoveWindow(Node& node, uint32_t offset);
  // Walks count bytes of the file from offset window by window, handing
  // each piece to step(bytes in the window, bytes done before, length). A
  // window that cannot be reached ends the walk: short when some bytes were
  // done, with its failure when none were.
  template <typename Step>
  Result<uint32_t> EachWindowPiece(Node& node, uint32_t offset, uint32_t count, Step step);
  Status TransferRuns(Node& node, uint32_t fileOffset, uint32_t bytes, uint8_t* buffer,
                      bool writing);
  // The entry's first cluster (none when clusters is 0), size, date, time
  // and archive bit, synced.
  Status WriteEntryOf(Node& node, size_t clusters);
  Status ZeroFill(Node& node, uint32_t from, uint32_t to);
  static void MarkDirty(Node& node, uint32_t within, uint32_t bytes);

  std::unique_ptr<SectorDevice> device_;
  Layout layout_;
  dos::DosClock clock_;
  FatTable fat_;
  SectorCache cache_;
  FsInfo fsInfo_;
  uint32_t allocationHint_ = 2;
  bool fatChangedSinceTrue_ = false;  // since FSInfo was last made true
  uint32_t windowBytes_ = 0;
  std::vector<std::unique_ptr<Node>> nodes_;  // by FileId; nullptr for a free one
};

}  // namespace pc::fat
