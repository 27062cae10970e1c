// A file of a disk-image drive: an open file of the FAT volume engine. Data
// waits in the engine's window of the file until it is written out; the
// file's entry (size, first cluster, date) reaches the disk when the file is
// synced, after its data and its chain, or when the last handle lets it go.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/pc/drives/drive.h"
#include "platform/pc/drives/fat/volume.h"

namespace pc::drives {

// The volume of an image drive, shared by the drive and every file and
// directory it gave out; the last of them to go syncs it, so that the
// volume is left as clean as a checker wants it.
struct SharedVolume {
  std::unique_ptr<fat::Volume> volume;
  std::string imagePath;
  SyncObserver* observer = nullptr;

  SharedVolume(std::unique_ptr<fat::Volume> v, std::string path, SyncObserver* o)
      : volume(std::move(v)), imagePath(std::move(path)), observer(o) {}
  SharedVolume(const SharedVolume&) = delete;
  SharedVolume& operator=(const SharedVolume&) = delete;
  ~SharedVolume() { volume->Sync(); }
};

// The drive's answer for what the engine said.
DriveStatus StatusOf(const fat::Status& status);

// The id of the file whose entry sits at place.
FileId IdOf(const fat::EntryPlace& place);

class ImageFile final : public DriveFile {
 public:
  ImageFile(std::shared_ptr<SharedVolume> shared, fat::FileId file);
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;
  ~ImageFile() override;

  FileId Id() const override;
  // A protected image is the drive's to refuse, through the write-protect
  // critical error.
  bool Writable() const override { return true; }
  uint64_t Size() const override { return volume().Size(file_); }
  bool Dirty() const override { return volume().Dirty(file_); }
  bool Unsynced() const override { return volume().Unsynced(file_); }

  ReadAnswer Read(uint64_t position, uint8_t* data, uint32_t count) override;
  uint32_t Write(uint64_t position, const uint8_t* data, uint32_t count) override;
  DriveStatus Resize(uint64_t size) override;
  void Flush() override;
  void Discard() override { volume().Discard(file_); }
  DriveStatus Sync() override;
  std::optional<platform::CriticalError> TakePendingFault() override;

 private:
  fat::Volume& volume() const { return *shared_->volume; }
  void Keep(const fat::Status& status);

  std::shared_ptr<SharedVolume> shared_;
  fat::FileId file_ = 0;
  std::optional<platform::CriticalError> pending_;
};

}  // namespace pc::drives
