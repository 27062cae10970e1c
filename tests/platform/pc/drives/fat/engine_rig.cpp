#include "platform/pc/drives/fat/engine_rig.h"

#include <utility>

namespace fat_test {

using pc::fat::Status;

pc::fat::DosStamp TestStamp() {
  pc::fat::DosStamp stamp;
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
    mounted.recording = std::make_shared<pc::fat::Recording>();
    device = std::make_unique<pc::fat::RecordingDevice>(std::move(device), mounted.recording);
  }
  auto result = pc::fat::Volume::Mount(std::move(device), opened.image->layout, TestStamp);
  mounted.status = result.status;
  mounted.volume = std::move(result.value);
  return mounted;
}

pc::fat::VolumePath PathOf(const std::string& text) {
  return pc::fat::ParseVolumePath(text, true).value_or(pc::fat::VolumePath{});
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

}  // namespace fat_test
