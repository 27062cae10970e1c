// The file allocation table, held in memory: entries read and set by
// cluster number (FAT12's packed 12-bit entries, FAT16's words, FAT32's low
// 28 bits with the top four kept as found), the free clusters counted, and
// the sectors changed since the last write-out written to every copy.
//
// FAT12 and FAT16 tables (at most 128 KB) are held whole, as on disk.
// A FAT32 table grows with the volume (4 MB for a few GB), and most of its
// sectors hold free entries or the chain of a file in one piece: each
// sector is held as the stretch of its entries that name the next cluster
// (the others free), plus the few entries that say something else; a
// sector with more of those is held whole. Every sector reads back byte
// for byte as the disk had it, or as it was set since.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/pc/drives/fat/layout.h"
#include "platform/pc/drives/fat/sector_device.h"

namespace pc::fat {

// What a FAT entry says of the cluster after the one it belongs to.
enum class Link : uint8_t {
  kFree,     // 0: the cluster is free
  kNext,     // a data cluster of the volume
  kEnd,      // the end of a chain
  kBad,      // the bad-cluster mark
  kOutside,  // a number that names no data cluster (1, reserved values, past the end)
};

class FatTable {
 public:
  explicit FatTable(const Layout& layout);

  // Reads the active copy and counts its free clusters.
  IoResult Load(SectorDevice& device);

  uint32_t Get(uint32_t cluster) const;
  void Set(uint32_t cluster, uint32_t value);
  Link Classify(uint32_t value) const;
  uint32_t EndOfChain() const;

  uint32_t FreeCount() const { return freeCount_; }
  // The first free cluster from hint on, wrapping around to cluster 2.
  std::optional<uint32_t> FindFree(uint32_t hint) const;

  bool Dirty() const { return !dirtySectors_.empty(); }
  // Writes every changed sector to every copy (to the active one alone when
  // the volume does not mirror). The first write-out also mends sectors in
  // which a copy differs from the active one, so the copies end up equal.
  IoResult WriteOut(SectorDevice& device);

 private:
  // A FAT32 sector: entries lo to hi - 1 of it hold the number of the
  // cluster after their own, the others 0, but for the exceptions counted
  // here and kept in exceptions_; or the sector whole, in whole_[held].
  struct Form {
    uint16_t lo = 0;
    uint16_t hi = 0;
    uint16_t exceptions = 0;
    int32_t held = -1;
  };
  // Exceptions a sector may have before it is held whole.
  static constexpr uint16_t kMaxExceptions = 16;

  bool Compact() const { return layout_.type == FatType::kFat32; }
  uint32_t EntriesPerSector() const { return layout_.bytesPerSector / 4; }
  // A FAT32 entry's 32 bits, and setting them.
  uint32_t Raw32(uint32_t entry) const;
  void SetRaw32(uint32_t entry, uint32_t raw);
  // What the form says of entry, without its exceptions.
  static uint32_t Pattern(const Form& form, uint32_t entry, uint32_t within) {
    return within >= form.lo && within < form.hi ? entry + 1 : 0;
  }
  void DropExceptions(uint32_t sector);
  // Holds a FAT32 sector in its form when its bytes fit one, else whole.
  void Take(uint32_t sector, const uint8_t* bytes);
  void HoldWhole(uint32_t sector);
  // Keeps a copy of a sector's bytes among the sectors held whole, in a
  // free place where there is one, and answers its place.
  int32_t KeepWhole(const uint8_t* bytes);
  // The bytes of a sector of the active copy as the table holds them.
  void SectorBytes(uint32_t sector, uint8_t* out) const;

  void MarkDirty(uint32_t byteOffset, uint32_t byteCount);
  IoResult MirrorDifferences(SectorDevice& device);
  // Writes count sectors of a FAT32 table from first on to that copy, in
  // writes of at most kWritePieceSectors.
  IoResult WritePieces(SectorDevice& device, uint32_t copy, uint32_t first, uint32_t count);

  Layout layout_;
  std::vector<uint8_t> bytes_;  // FAT12/16: the active copy as on disk
  // FAT32: one form a sector, the entries that differ from their form's
  // pattern, the sectors held whole and the places free among them.
  std::vector<Form> forms_;
  std::unordered_map<uint32_t, uint32_t> exceptions_;
  std::vector<std::unique_ptr<uint8_t[]>> whole_;
  std::vector<int32_t> freeWhole_;
  std::vector<uint32_t> dirtySectors_;  // sector indexes in the copy, unsorted
  std::vector<bool> isDirty_;
  uint32_t freeCount_ = 0;
  bool mirrorChecked_ = false;
};

}  // namespace pc::fat
