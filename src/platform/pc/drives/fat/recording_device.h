// A sector device that passes everything to the one it wraps and records,
// in order, every write (its first sector, its sectors' bytes and the step
// of the volume it was for) and every sync: what a power cut could leave on
// the disk can be rebuilt from the record. The record is shared, so that it
// outlives the device and the volume that owns it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/pc/drives/fat/sector_device.h"

namespace pc::fat {

struct RecordedEvent {
  enum class Kind : uint8_t { kWrite, kSync };
  Kind kind = Kind::kWrite;
  uint64_t sector = 0;      // a write's first sector
  uint32_t count = 0;       // and its sectors
  uint64_t dataOffset = 0;  // where its bytes start in Recording::data
  WriteStep step = WriteStep::kOther;
};

struct Recording {
  uint32_t sectorBytes = 0;
  std::vector<RecordedEvent> events;
  std::vector<uint8_t> data;

  const uint8_t* Data(const RecordedEvent& event) const { return data.data() + event.dataOffset; }
};

// "create", "data", ... for messages.
const char* StepName(WriteStep step);

class RecordingDevice final : public SectorDevice {
 public:
  RecordingDevice(std::unique_ptr<SectorDevice> inner, std::shared_ptr<Recording> recording);

  uint32_t SectorBytes() const override { return inner_->SectorBytes(); }
  uint64_t SectorCount() const override { return inner_->SectorCount(); }
  bool Writable() const override { return inner_->Writable(); }
  IoResult Read(uint64_t first, uint32_t count, uint8_t* data) override;
  // Only writes and syncs that succeed are recorded.
  IoResult Write(uint64_t first, uint32_t count, const uint8_t* data) override;
  IoResult Sync() override;
  void Doing(WriteStep step) override { step_ = step; }

 private:
  std::unique_ptr<SectorDevice> inner_;
  std::shared_ptr<Recording> recording_;
  WriteStep step_ = WriteStep::kOther;
};

}  // namespace pc::fat
