#include "platform/pc/drives/fat/engine_rig.h"

#include <algorithm>
#include <utility>

namespace fat_test {

using pc::fat::Access;
using pc::fat::FileId;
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

Replacement ReplaceRoute(pc::fat::Volume& volume, const std::string& newBytes) {
  Replacement job;
  auto fail = [&](const char* step, Status status) {
    job.failedStep = step;
    job.status = status;
    return job;
  };
  auto route = volume.Open(PathOf(kRoutePath), Access::kRead);
  if (!route.Ok()) return fail("open", route.status);
  uint8_t piece[512];
  for (uint32_t offset = 0;;) {
    auto got = volume.Read(route.value, offset, piece, sizeof piece);
    if (!got.Ok()) {
      volume.Close(route.value);
      return fail("read", got.status);
    }
    if (got.value == 0) break;
    job.readBack.append(reinterpret_cast<const char*>(piece), got.value);
    offset += got.value;
  }
  auto created = volume.Create(PathOf(kNewPath), 0);
  if (!created.Ok()) {
    volume.Close(route.value);
    return fail("create", created.status);
  }
  volume.Close(created.value);
  auto output = volume.Open(PathOf(kNewPath), Access::kWrite);
  if (!output.Ok()) {
    volume.Close(route.value);
    return fail("open new", output.status);
  }
  Status writing = volume.Write(output.value, 0, nullptr, 0).status;
  bool full = false;
  for (size_t at = 0; writing.Ok() && !full && at < newBytes.size(); at += 512) {
    const auto count = static_cast<uint32_t>(std::min<size_t>(512, newBytes.size() - at));
    auto put = volume.Write(output.value, static_cast<uint32_t>(at),
                            reinterpret_cast<const uint8_t*>(newBytes.data() + at), count);
    writing = put.status;
    // A short write is a full disk: the program stops there.
    full = put.Ok() && put.value != count;
  }
  const Status closedRoute = volume.Close(route.value);
  const Status closedNew = volume.Close(output.value);
  if (!writing.Ok()) return fail("write", writing);
  if (full) {
    volume.Sync();
    return fail("short write", Status());
  }
  if (!closedRoute.Ok()) return fail("close", closedRoute);
  if (!closedNew.Ok()) return fail("close new", closedNew);
  if (Status status = volume.Delete(PathOf(kRoutePath)); !status.Ok())
    return fail("delete", status);
  if (Status status = volume.Rename(PathOf(kNewPath), PathOf(kRoutePath)); !status.Ok()) {
    return fail("rename", status);
  }
  if (Status status = volume.Sync(); !status.Ok()) return fail("sync", status);
  return job;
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
