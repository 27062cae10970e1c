/*
 * Presents a mounted FAT volume as a drive: Mount turns an opened image's device into a volume,
 * OpenDirectory resolves a path to a first cluster, and the directory object built on that cluster
 * lists, opens, creates, deletes and moves files. The drive, its directories and their files share
 * one SharedVolume, so the volume lives until the last of them goes. Open and MayDelete need an
 * entry that the same directory object gave out through List or Find, since they look up the
 * engine's record by id; Delete, Replace and Rename pass the name instead.
 */
#include "platform/pc/drives/image/image_drive.h"

#include <algorithm>
#include <utility>

#include "platform/pc/drives/image/image_open.h"

namespace pc::drives {
namespace {

using platform::DosError;

DirectoryEntry EntryOf(const fat::EntryInfo& info) {
  DirectoryEntry entry;
  entry.name = info.name;
  entry.attribute = info.attributes;
  entry.time = info.time;
  entry.date = info.date;
  entry.sizeBytes = info.size;
  // The place shrinks to a number that Seen can match later: sector 3, offset 64 gives 3 * 4096 +
  // 64 / 32 = 12290.
  entry.id = IdOf(info.place);
  return entry;
}

// One directory of the volume, with the entries it answered, for the calls
// that act on them.
class ImageDirectory final : public Directory {
 public:
  ImageDirectory(std::shared_ptr<SharedVolume> shared, uint32_t firstCluster)
      : shared_(std::move(shared)), firstCluster_(firstCluster) {}

  uint32_t FirstCluster() const { return firstCluster_; }
  const std::shared_ptr<SharedVolume>& Shared() const { return shared_; }

  std::vector<DirectoryEntry> List() override {
    std::vector<DirectoryEntry> entries;
    fat::Result<std::vector<fat::EntryInfo>> listed = volume().List(firstCluster_);
    // A failed listing looks to the caller like an empty directory, and seen_ gains nothing from
    // it.
    if (!listed.Ok()) return entries;
    for (const fat::EntryInfo& info : listed.value) {
      entries.push_back(EntryOf(info));
      seen_.push_back(info);
    }
    return entries;
  }

  std::optional<DirectoryEntry> Find(const dos::DosName& name) override {
    const fat::Result<fat::EntryInfo> found = volume().FindIn(firstCluster_, name);
    if (!found.Ok()) return std::nullopt;
    seen_.push_back(found.value);
    return EntryOf(found.value);
  }

  OpenAnswer Open(const DirectoryEntry& entry) override {
    const fat::EntryInfo* seen = Seen(entry);
    if (seen == nullptr) return OpenAnswer{DriveStatus::Refused(DosError::kFileNotFound), nullptr};
    return Opened(volume().OpenEntry(*seen));
  }

  OpenAnswer Create(const dos::DosName& name, uint8_t attributes) override {
    OpenAnswer answer = Opened(volume().CreateIn(firstCluster_, name, attributes));
    // A file is present just when the engine's create succeeded, so a refusal is not reported as a
    // sync.
    if (answer.file) Synced();
    return answer;
  }

  DriveStatus Delete(const DirectoryEntry& entry, const DriveFile*) override {
    const DriveStatus status = StatusOf(volume().DeleteIn(firstCluster_, entry.name));
    if (status.Ok()) Synced();
    return status;
  }

  DriveStatus MayDelete(const DirectoryEntry& entry, const DriveFile*) override {
    const fat::EntryInfo* seen = Seen(entry);
    if (seen == nullptr) return DriveStatus::Refused(DosError::kFileNotFound);
    return StatusOf(volume().MayDelete(*seen));
  }

  // The engine's replacement, in the order its cuts leave sound.
  ReplaceAnswer Replace(const DirectoryEntry& entry, Directory& to,
                        const DirectoryEntry& replaced) override {
    auto* target = dynamic_cast<ImageDirectory*>(&to);
    // Comparing the shared pointers tells whether both directories belong to the same mount;
    // cluster numbers mean nothing in another volume. The refusal comes before any write, hence
    // the true for the replaced file staying.
    if (target == nullptr || target->Shared() != shared_) {
      return ReplaceAnswer{DriveStatus::Refused(DosError::kNotSameDevice), true};
    }
    // ReplaceIn clears this just before it frees the moved file's own entry. A failure after that
    // point comes back with false: the replaced file may then be the only copy left and must not
    // be deleted.
    bool replacedStays = true;
    const DriveStatus status = StatusOf(volume().ReplaceIn(
        firstCluster_, entry.name, target->FirstCluster(), replaced.name, replacedStays));
    if (status.Ok()) Synced();
    return ReplaceAnswer{status, replacedStays};
  }

  DriveStatus Rename(const DirectoryEntry& entry, Directory& to,
                     const dos::DosName& newName) override {
    auto* target = dynamic_cast<ImageDirectory*>(&to);
    if (target == nullptr || target->Shared() != shared_) {
      return DriveStatus::Refused(DosError::kNotSameDevice);
    }
    const DriveStatus status =
        StatusOf(volume().RenameIn(firstCluster_, entry.name, target->FirstCluster(), newName));
    if (status.Ok()) Synced();
    return status;
  }

 private:
  fat::Volume& volume() { return *shared_->volume; }

  // The pointer leads into seen_, so it holds only until the next List or Find adds to the vector;
  // callers use it at once.
  const fat::EntryInfo* Seen(const DirectoryEntry& entry) const {
    const auto found = std::find_if(seen_.begin(), seen_.end(), [&](const fat::EntryInfo& info) {
      return IdOf(info.place) == entry.id;
    });
    return found == seen_.end() ? nullptr : &*found;
  }

  // The file gets its own share of the volume, so it stays usable after this directory object is
  // destroyed.
  OpenAnswer Opened(const fat::Result<fat::FileId>& opened) {
    if (!opened.Ok()) return OpenAnswer{StatusOf(opened.status), nullptr};
    return OpenAnswer{DriveStatus::Done(), std::make_unique<ImageFile>(shared_, opened.value)};
  }

  // Only tells the observer, and writes nothing itself: call it after the engine has reported
  // success.
  void Synced() {
    if (shared_->observer != nullptr) {
      shared_->observer->Synced(SyncKind::kDirectory, shared_->imagePath);
    }
  }

  std::shared_ptr<SharedVolume> shared_;
  uint32_t firstCluster_ = 0;
  std::vector<fat::EntryInfo> seen_;
};

}  // namespace

ImageDrive::Opened ImageDrive::Mount(fat::OpenedImage& image, const std::string& imagePath,
                                     bool writeProtect, SyncObserver* observer) {
  Opened opened;
  // Protection has to come first, because the next statement moves the device out of image. The
  // caller's image is left without a device even when the mount fails.
  if (writeProtect) image.device->Protect();
  fat::Result<std::unique_ptr<fat::Volume>> mounted = fat::Volume::Mount(
      fat::DeviceToMount(std::move(image.device)), image.layout, dos::HostClockNow);
  if (!mounted.Ok()) {
    opened.refusal = {fat::RefusalKind::kCannotOpen, "its FAT cannot be read"};
    return opened;
  }
  // The constructor is private, out of std::make_unique's reach, so the drive is built with new
  // inside this member.
  opened.drive.reset(new ImageDrive(
      std::make_shared<SharedVolume>(std::move(mounted.value), imagePath, observer)));
  return opened;
}

DirectoryAnswer ImageDrive::OpenDirectory(const std::vector<dos::DosName>& path) {
  const fat::Result<uint32_t> found = shared_->volume->FindDirectory(path);
  if (!found.Ok()) return DirectoryAnswer{StatusOf(found.status), nullptr};
  return DirectoryAnswer{DriveStatus::Done(),
                         std::make_unique<ImageDirectory>(shared_, found.value)};
}

std::optional<uint64_t> ImageDrive::FreeBytes() const {
  const fat::FreeSpace space = shared_->volume->GetFreeSpace();
  // Widening the first factor makes the whole product 64-bit: 2,000,000 free clusters of 8 sectors
  // of 512 bytes are 8,192,000,000 bytes, more than 32 bits hold.
  return uint64_t{space.freeClusters} * space.sectorsPerCluster * space.bytesPerSector;
}

}  // namespace pc::drives
