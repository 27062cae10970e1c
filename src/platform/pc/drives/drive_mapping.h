// A DOS drive's host side in one place: a host directory, or a FAT volume
// in a host image file. The launcher probes what a --drive argument names,
// the machine opens the drive through here, and the end report reads here
// what the drive was. An image is opened once: the probe's open is the one
// the machine mounts, and where its volume lies is recorded with it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace pc {

namespace fat {
struct OpenedImage;
}

enum class DriveKind : uint8_t { kDirectory, kImage };

struct DriveMapping {
  char letter = 'C';  // upper case
  // The host directory, or for an image drive the image file.
  std::filesystem::path hostPath;
  DriveKind kind = DriveKind::kDirectory;
  // A FAT volume in the image file: a superfloppy or its first FAT
  // partition (partition 0), or partition 1 to 4 of its partition table.
  uint32_t partition = 0;
  // An image as it was opened: by the launcher's probe, or else by the
  // machine. Its device goes to the drive that mounts it; where its volume
  // lies stays for the end report. Copies of a mapping share it.
  std::shared_ptr<fat::OpenedImage> opened = nullptr;

  bool Image() const { return kind == DriveKind::kImage; }
};

namespace drives {

class Drive;
class SyncObserver;

// What the host path of a --drive argument names: a directory, or an image
// whose volume the drive can use (opened, and kept open in the mapping), or
// why it is no drive, in one line.
struct ProbedDrive {
  std::optional<DriveMapping> mapping;  // its host path absolute
  std::string refusal;                  // when there is no mapping
};

// text is the host path, FILE@N naming partition N of an image.
ProbedDrive ProbeDrive(char letter, const std::string& text);

// How the machine has a drive: the current drive's free space (none for
// the host's; a directory's only) and write protection, and who is told of
// each sync.
struct DriveSetup {
  std::optional<uint64_t> freeBytes;
  bool writeProtect = false;
  SyncObserver* observer = nullptr;
};

// The drive of mapping: a directory drive, or the image drive of the image
// the probe opened (opened here when nobody has). None for an image that no
// longer opens or whose FAT cannot be read.
std::unique_ptr<Drive> OpenDrive(DriveMapping& mapping, const DriveSetup& setup);

// Where the volume of an image drive starts in its file, as it was opened:
// 0 for a superfloppy, a directory, or an image not opened.
uint64_t VolumeOffset(const DriveMapping& mapping);

}  // namespace drives
}  // namespace pc
