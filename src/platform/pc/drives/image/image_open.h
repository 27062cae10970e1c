// Opening a host image file as a FAT volume: a superfloppy (the volume
// starts at byte 0, floppy images included) or a hard-disk image with a
// master boot record (its first FAT partition, or the partition the user
// names). The boot sector is validated before the volume is used.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/pc/drives/fat/layout.h"
#include "platform/pc/drives/fat/sector_device.h"
#include "platform/pc/drives/image/image_device.h"
#include "platform/pc/drives/image/refusal.h"

namespace pc::fat {

struct OpenedImage {
  std::unique_ptr<ImageDevice> device;  // the volume's sectors, and nothing else
  Layout layout;
  uint64_t offsetBytes = 0;  // of the volume in the image
  uint32_t partition = 0;    // 0 for a superfloppy
};

struct ImageOpenResult {
  std::optional<OpenedImage> image;
  Refusal refusal;  // when there is no image
};

// partition 0 takes the image as a superfloppy when its first sector is a
// valid boot sector, else its first FAT partition; 1 to 4 take that entry
// of the partition table. writeProtect, or a host file that is read-only
// (without its owner's write permission) or cannot be opened for writing,
// gives a device that refuses every write.
ImageOpenResult OpenImage(const std::string& path, uint32_t partition, bool writeProtect);

// Gives the device of every image mounted as a drive from now on to
// wrapper, which answers the device the volume is to use: a test's recorder
// of the writes of a whole run. An empty wrapper ends it.
using DeviceWrapper =
    std::function<std::unique_ptr<SectorDevice>(std::unique_ptr<SectorDevice> device)>;
void WrapImageDevices(DeviceWrapper wrapper);

// The device a drive's volume mounts for the image's own: what the wrapper
// made of it, or itself.
std::unique_ptr<SectorDevice> DeviceToMount(std::unique_ptr<ImageDevice> device);

}  // namespace pc::fat
