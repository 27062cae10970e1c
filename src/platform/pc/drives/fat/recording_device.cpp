#include "platform/pc/drives/fat/recording_device.h"

#include <utility>

namespace pc::fat {

RecordingDevice::RecordingDevice(std::unique_ptr<SectorDevice> inner) : inner_(std::move(inner)) {}

IoResult RecordingDevice::Read(uint64_t first, uint32_t count, uint8_t* data) {
  return inner_->Read(first, count, data);
}

IoResult RecordingDevice::Write(uint64_t first, uint32_t count, const uint8_t* data) {
  const IoResult result = inner_->Write(first, count, data);
  if (result != IoResult::kOk) return result;
  const uint32_t bytes = SectorBytes();
  for (uint32_t i = 0; i < count; ++i) {
    events_.push_back({RecordedEvent::Kind::kWrite, first + i, data_.size()});
    data_.insert(data_.end(), data + static_cast<size_t>(i) * bytes,
                 data + static_cast<size_t>(i + 1) * bytes);
  }
  return result;
}

IoResult RecordingDevice::Sync() {
  const IoResult result = inner_->Sync();
  if (result == IoResult::kOk) events_.push_back({RecordedEvent::Kind::kSync, 0, 0});
  return result;
}

void RecordingDevice::Clear() {
  events_.clear();
  data_.clear();
}

}  // namespace pc::fat
