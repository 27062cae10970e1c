#include "platform/pc/drives/fat/recording_device.h"

#include <utility>

namespace pc::fat {

const char* StepName(WriteStep step) {
  switch (step) {
    case WriteStep::kOther:
      return "other";
    case WriteStep::kCreate:
      return "create";
    case WriteStep::kData:
      return "data";
    case WriteStep::kFat:
      return "FAT";
    case WriteStep::kSize:
      return "size";
    case WriteStep::kDelete:
      return "delete";
    case WriteStep::kRename:
      return "rename";
    case WriteStep::kFsInfo:
      return "FSInfo";
    case WriteStep::kDirectory:
      return "directory";
  }
  return "other";
}

RecordingDevice::RecordingDevice(std::unique_ptr<SectorDevice> inner,
                                 std::shared_ptr<Recording> recording)
    : inner_(std::move(inner)), recording_(std::move(recording)) {
  recording_->sectorBytes = inner_->SectorBytes();
}

IoResult RecordingDevice::Read(uint64_t first, uint32_t count, uint8_t* data) {
  return inner_->Read(first, count, data);
}

IoResult RecordingDevice::Write(uint64_t first, uint32_t count, const uint8_t* data) {
  const IoResult result = inner_->Write(first, count, data);
  if (result != IoResult::kOk) return result;
  RecordedEvent event{RecordedEvent::Kind::kWrite, first, count, recording_->data.size(), step_};
  recording_->events.push_back(event);
  recording_->data.insert(recording_->data.end(), data,
                          data + static_cast<size_t>(count) * SectorBytes());
  return result;
}

IoResult RecordingDevice::Sync() {
  const IoResult result = inner_->Sync();
  if (result == IoResult::kOk) recording_->events.push_back({RecordedEvent::Kind::kSync});
  return result;
}

}  // namespace pc::fat
