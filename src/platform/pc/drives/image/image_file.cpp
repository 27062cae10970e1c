#include "platform/pc/drives/image/image_file.h"

#include <utility>

namespace pc::drives {

DriveStatus StatusOf(const fat::Status& status) {
  if (status.IsFault()) return DriveStatus::Faulted(status.Fault().code);
  if (!status.Ok()) return DriveStatus::Refused(status.Error());
  return DriveStatus::Done();
}

FileId IdOf(const fat::EntryPlace& place) {
  // One entry per 32 bytes of a sector: the place names the file.
  return FileId{1, place.sector * 4096 + place.offset / 32};
}

ImageFile::ImageFile(std::shared_ptr<SharedVolume> shared, fat::FileId file)
    : shared_(std::move(shared)), file_(file) {}

ImageFile::~ImageFile() {
  // The last handle let go: what was written and not yet synced is made
  // durable, entry and all.
  volume().Close(file_);
}

FileId ImageFile::Id() const {
  return IdOf(volume().PlaceOf(file_));
}

ReadAnswer ImageFile::Read(uint64_t position, uint8_t* data, uint32_t count) {
  if (position > UINT32_MAX) return ReadAnswer{};
  const fat::Result<uint32_t> got =
      volume().Read(file_, static_cast<uint32_t>(position), data, count);
  if (got.status.IsFault()) return ReadAnswer{0, got.status.Fault().code};
  return ReadAnswer{got.value, std::nullopt};
}

uint32_t ImageFile::Write(uint64_t position, const uint8_t* data, uint32_t count) {
  // A FAT file ends before 4 GB: nothing fits past that.
  if (position >= UINT32_MAX) return 0;
  const fat::Result<uint32_t> put =
      volume().Write(file_, static_cast<uint32_t>(position), data, count);
  Keep(put.status);
  return put.Ok() ? put.value : 0;
}

DriveStatus ImageFile::Resize(uint64_t size) {
  return StatusOf(
      volume().SetSize(file_, static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX))));
}

void ImageFile::Flush() {
  Keep(volume().WriteOut(file_));
}

DriveStatus ImageFile::Sync() {
  const fat::Status status = volume().Flush(file_);
  if (status.Ok() && shared_->observer != nullptr) {
    shared_->observer->Synced(SyncKind::kFileData, shared_->imagePath);
  }
  return StatusOf(status);
}

std::optional<platform::CriticalError> ImageFile::TakePendingFault() {
  return std::exchange(pending_, std::nullopt);
}

void ImageFile::Keep(const fat::Status& status) {
  if (status.IsFault() && !pending_) pending_ = status.Fault().code;
}

}  // namespace pc::drives
