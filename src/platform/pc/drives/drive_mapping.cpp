#include "platform/pc/drives/drive_mapping.h"

#include <charconv>
#include <system_error>
#include <utility>

#include "platform/pc/drives/directory_drive.h"
#include "platform/pc/drives/image/image_drive.h"
#include "platform/pc/drives/image/image_open.h"

namespace pc::drives {
namespace {

namespace fs = std::filesystem;

bool ParsePartition(const std::string& text, uint32_t& partition) {
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, partition);
  return !text.empty() && result.ec == std::errc{} && result.ptr == end;
}

// An image file, with the partition FILE@N names (0 for none). Answers an
// empty text, or why text names no drive.
std::string FindImage(const std::string& text, fs::path& file, uint32_t& partition) {
  std::error_code ec;
  partition = 0;
  file = text;
  if (fs::is_regular_file(file, ec)) return std::string();
  const size_t at = text.rfind('@');
  if (at != std::string::npos && ParsePartition(text.substr(at + 1), partition)) {
    file = text.substr(0, at);
    if (fs::is_regular_file(file, ec)) {
      if (partition == 0) {
        return "partitions are numbered 1 to 4 (leave @N out for a floppy image or the first "
               "FAT partition)";
      }
      return std::string();
    }
  } else {
    file = text;
  }
  // Why the path is no drive, as a user looks for it.
  const fs::file_status status = fs::status(file, ec);
  if (status.type() == fs::file_type::not_found) {
    return file.string() + " is not a directory or a disk image: it does not exist";
  }
  if (ec) return file.string() + " cannot be reached (" + ec.message() + ")";
  return file.string() + " is not a directory or a disk image";
}

}  // namespace

ProbedDrive ProbeDrive(char letter, const std::string& text) {
  ProbedDrive probed;
  DriveMapping mapping;
  mapping.letter = letter;
  fs::path path = text;
  std::error_code ec;
  if (!fs::is_directory(path, ec)) {
    if (std::string why = FindImage(text, path, mapping.partition); !why.empty()) {
      probed.refusal = std::move(why);
      return probed;
    }
    // An image is looked at before the run: one the drive cannot use is
    // refused here, with the reason. Opened as writable as the host lets
    // it: the machine mounts this open, with the write protection the run
    // gives the drive. Nothing is written until then, after the drive's
    // lock is held.
    fat::ImageOpenResult opened = fat::OpenImage(path.string(), mapping.partition, false);
    if (!opened.image) {
      probed.refusal = opened.refusal.Text();
      return probed;
    }
    mapping.kind = DriveKind::kImage;
    mapping.opened = std::make_shared<fat::OpenedImage>(std::move(*opened.image));
  }
  mapping.hostPath = fs::absolute(path, ec);
  probed.mapping = std::move(mapping);
  return probed;
}

std::unique_ptr<Drive> OpenDrive(DriveMapping& mapping, const DriveSetup& setup) {
  if (!mapping.Image()) {
    return std::make_unique<DirectoryDrive>(mapping.hostPath.string(), setup.freeBytes,
                                            setup.writeProtect, setup.observer);
  }
  const std::string path = mapping.hostPath.string();
  // A mapping no probe opened (one a test made), or whose open a drive has
  // mounted already, is opened here; an image that does not open is no
  // drive.
  if (!mapping.opened || !mapping.opened->device) {
    fat::ImageOpenResult opened = fat::OpenImage(path, mapping.partition, false);
    if (!opened.image) return nullptr;
    mapping.opened = std::make_shared<fat::OpenedImage>(std::move(*opened.image));
  }
  ImageDrive::Opened mounted =
      ImageDrive::Mount(*mapping.opened, path, setup.writeProtect, setup.observer);
  return std::move(mounted.drive);
}

uint64_t VolumeOffset(const DriveMapping& mapping) {
  return mapping.Image() && mapping.opened ? mapping.opened->offsetBytes : 0;
}

}  // namespace pc::drives
