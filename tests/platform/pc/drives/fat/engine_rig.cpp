/*
 * Mounts test images and turns DOS paths into the directory and name that the volume's services
 * take. MountImage opens the image, puts a recording layer around its sector device if asked, and
 * hands the device to the volume with TestStamp as its clock. A failed open or mount is reported
 * in the returned status, for the test to judge. Resolve adds a test failure itself when a path
 * does not parse.
 */
#include "platform/pc/drives/fat/engine_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace vorla_test::fat {

using pc::fat::Status;

// Packed as DOS keeps it, seconds in twos and years from 1980: 10:20:30 is 0x528F, 17 May 2024 is
// 0x58B1.
pc::dos::DosStamp TestStamp() {
  pc::dos::DosStamp stamp;
  stamp.time = static_cast<uint16_t>(10 << 11 | 20 << 5 | 30 / 2);
  stamp.date = static_cast<uint16_t>((2024 - 1980) << 9 | 5 << 5 | 17);
  stamp.tenths = 0;
  return stamp;
}

Mounted MountImage(const std::string& path, bool record, bool writeProtect, uint32_t partition) {
  Mounted mounted;
  pc::fat::ImageOpenResult opened = pc::fat::OpenImage(path, partition, writeProtect);
  if (!opened.image) {
    mounted.refusal = opened.refusal;
    mounted.status = Status::Refused(platform::DosError::kInvalidDrive);
    return mounted;
  }
  std::unique_ptr<pc::fat::SectorDevice> device = std::move(opened.image->device);
  if (record) {
    // Shared, so the test can read the events while the volume owns the device.
    mounted.recording = std::make_shared<pc::fat::Recording>();
    device = std::make_unique<pc::fat::RecordingDevice>(std::move(device), mounted.recording);
  }
  auto result = pc::fat::Volume::Mount(std::move(device), opened.image->layout, TestStamp);
  mounted.status = result.status;
  mounted.volume = std::move(result.value);
  return mounted;
}

pc::fat::Result<Named> Resolve(pc::fat::Volume& volume, const std::string& path) {
  std::vector<pc::dos::DosName> names;
  size_t start = 0;
  while (start <= path.size()) {
    // Without a further backslash the piece runs to the path's end. Empty pieces, such as the one
    // before a leading backslash, are skipped.
    const size_t end = std::min(path.find('\\', start), path.size());
    if (end > start) {
      const pc::dos::ParsedName name =
          pc::dos::ParseComponent(path.substr(start, end - start), pc::dos::NameFit::kWhole);
      // Wildcards are accepted in the last name only.
      const bool wildcards = end == path.size();
      if (name.status == pc::dos::NameStatus::kInvalid ||
          (name.status == pc::dos::NameStatus::kWildcard && !wildcards)) {
        ADD_FAILURE() << "no 8.3 path: " << path;
        return Status::Refused(platform::DosError::kPathNotFound);
      }
      names.push_back(name.name);
    }
    start = end + 1;
  }
  if (names.empty()) {
    ADD_FAILURE() << "no name in " << path;
    return Status::Refused(platform::DosError::kPathNotFound);
  }
  Named named;
  named.name = names.back();
  names.pop_back();
  const pc::fat::Result<uint32_t> directory = volume.FindDirectory(names);
  if (!directory.Ok()) return directory.status;
  named.directory = directory.value;
  return named;
}

std::string Describe(const pc::fat::Status& status) {
  if (status.Ok()) return "done";
  if (status.IsFault()) {
    return "critical error " + std::to_string(platform::Code(status.Fault().code)) + " in area " +
           std::to_string(static_cast<int>(status.Fault().area)) +
           (status.Fault().writing ? " writing" : " reading");
  }
  return "DOS error " + std::to_string(platform::Code(status.Error()));
}

}  // namespace vorla_test::fat
