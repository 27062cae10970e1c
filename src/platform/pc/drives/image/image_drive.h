// A drive that is a disk image: a FAT12, FAT16 or FAT32 volume in a host
// file (a floppy or superfloppy image, or a partition of a hard-disk image),
// read and written through the FAT volume engine of drives/fat/. DOS sees the
// volume's own directories, 8.3 names, attributes, dates and free space; the
// engine keeps the volume consistent across a power cut at any write (see
// fat/volume.h). An image whose host file cannot be written, or that the
// user write-protects, is a write-protected drive.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/pc/drives/drive.h"
#include "platform/pc/drives/image/image_file.h"
#include "platform/pc/drives/image/image_open.h"
#include "platform/pc/drives/image/refusal.h"

namespace pc::drives {

class ImageDrive final : public Drive {
 public:
  struct Opened {
    std::unique_ptr<ImageDrive> drive;
    fat::Refusal refusal;  // why there is no drive
  };

  // The drive of the image opened from imagePath (fat::OpenImage), whose
  // device it takes; writeProtect refuses its writes from now on. observer,
  // when set, is told of each sync.
  static Opened Mount(fat::OpenedImage& image, const std::string& imagePath, bool writeProtect,
                      SyncObserver* observer);

  DirectoryAnswer OpenDirectory(const std::vector<dos::DosName>& path) override;
  bool WriteProtected() const override { return !shared_->volume->Writable(); }
  std::optional<uint64_t> FreeBytes() const override;

 private:
  explicit ImageDrive(std::shared_ptr<SharedVolume> shared) : shared_(std::move(shared)) {}

  std::shared_ptr<SharedVolume> shared_;
};

}  // namespace pc::drives
