// A FAT volume's bytes in memory, for making the damage and the layouts
// the tools cannot make: FAT entries set by hand, directory entries found by
// their 8.3 name, long names added to short entries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/pc/drives/fat/layout.h"

namespace vorla_test::fat {

class RawVolume {
 public:
  // The volume at offset of image (the image's bytes); none when its boot
  // sector is not valid.
  static std::optional<RawVolume> Of(std::string image, uint64_t offset = 0);

  const pc::fat::Layout& VolumeLayout() const { return layout_; }
  // The whole image, changes included.
  const std::string& Image() const { return image_; }

  uint32_t GetFat(uint32_t cluster) const;        // of the first FAT copy
  void SetFat(uint32_t cluster, uint32_t value);  // in every copy
  uint32_t EndOfChain() const;

  // The byte in the image of the first short entry named name ("HROUTE  SYS",
  // 11 bytes) anywhere on the volume.
  std::optional<uint64_t> FindEntry(const std::string& name) const;
  uint32_t FirstCluster(uint64_t entry) const;

  // Gives the short entry named from (11 bytes) the name to, and the parts
  // of its long name the check byte of to, so that a file mtools put under
  // a long name gets the short name a test wants. Answers the bytes in the
  // image of the entry and of its parts (nearest first); none when there is
  // no such entry.
  struct Renamed {
    uint64_t entry = 0;
    std::vector<uint64_t> parts;
  };
  std::optional<Renamed> RenameShort(const std::string& from, const std::string& to);
  // The byte in the image where a sector of the volume starts.
  uint64_t SectorByte(uint64_t sector) const { return offset_ + sector * layout_.bytesPerSector; }

  uint8_t& At(uint64_t byte) { return reinterpret_cast<uint8_t&>(image_[byte]); }

 private:
  std::string image_;
  uint64_t offset_ = 0;
  pc::fat::Layout layout_;
};

}  // namespace vorla_test::fat
