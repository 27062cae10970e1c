// A sector device that passes everything to the one it wraps and records,
// in order, every sector written (with its bytes) and every sync: what a
// power cut could leave on the disk can be rebuilt from the record.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/pc/drives/fat/sector_device.h"

namespace pc::fat {

struct RecordedEvent {
  enum class Kind : uint8_t { kWrite, kSync };
  Kind kind = Kind::kWrite;
  uint64_t sector = 0;      // a write's sector
  uint64_t dataOffset = 0;  // where its bytes start in RecordingDevice::Data()
};

class RecordingDevice final : public SectorDevice {
 public:
  explicit RecordingDevice(std::unique_ptr<SectorDevice> inner);

  uint32_t SectorBytes() const override { return inner_->SectorBytes(); }
  uint64_t SectorCount() const override { return inner_->SectorCount(); }
  bool Writable() const override { return inner_->Writable(); }
  IoResult Read(uint64_t first, uint32_t count, uint8_t* data) override;
  // A multi-sector write is recorded as its sectors, first to last; only
  // writes that succeed are recorded.
  IoResult Write(uint64_t first, uint32_t count, const uint8_t* data) override;
  IoResult Sync() override;

  const std::vector<RecordedEvent>& Events() const { return events_; }
  const uint8_t* Data(const RecordedEvent& event) const { return data_.data() + event.dataOffset; }
  // Forgets what was recorded so far.
  void Clear();

 private:
  std::unique_ptr<SectorDevice> inner_;
  std::vector<RecordedEvent> events_;
  std::vector<uint8_t> data_;
};

}  // namespace pc::fat
