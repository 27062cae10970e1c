#include "platform/pc/drives/image/image_open.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "platform/pc/drives/fat/boot_sector.h"
#include "platform/pc/drives/image/image_device.h"
#include "platform/pc/drives/image/partition_table.h"
#include "platform/pc/host/fd.h"
#include "platform/pc/host/host_calls.h"

namespace pc::fat {
namespace {

// The sector sizes a partition table may count in.
constexpr std::array<uint32_t, 4> kTableUnits{512, 1024, 2048, 4096};

ImageOpenResult Refuse(RefusalKind kind, std::string detail) {
  ImageOpenResult result;
  result.refusal = {kind, std::move(detail)};
  return result;
}

bool ReadAt(int fd, uint64_t offset, uint8_t* data, size_t count) {
  const int error = host::ReadAt(fd, offset, data, count);
  errno = error;
  return error == 0;
}

// A boot sector parsed, with the image's refusal when it holds no volume.
struct Parsed {
  std::optional<Layout> layout;
  Refusal refusal;
};

Parsed Parse(const uint8_t* sector, uint64_t availableBytes) {
  const BootSectorResult parsed = ParseBootSector(sector, availableBytes);
  if (parsed.layout) return Parsed{parsed.layout, Refusal{}};
  return Parsed{std::nullopt, RefusalOf(parsed)};
}

// The volume of one partition entry, trying each sector size the table may
// count in; the refusal of the first size that claimed a boot sector, else
// of 512-byte sectors.
Parsed ParsePartition(int fd, uint64_t fileBytes, const PartitionEntry& entry, uint64_t& offset) {
  Parsed first;
  bool haveFirst = false;
  for (const uint32_t unit : kTableUnits) {
    const uint64_t start = uint64_t{entry.firstSector} * unit;
    std::array<uint8_t, kBootSectorBytes> sector{};
    if (start + kBootSectorBytes > fileBytes || !ReadAt(fd, start, sector.data(), sector.size())) {
      continue;
    }
    const uint64_t available = std::min(uint64_t{entry.sectorCount} * unit, fileBytes - start);
    Parsed parsed = Parse(sector.data(), available);
    if (parsed.layout) {
      offset = start;
      return parsed;
    }
    if (!haveFirst ||
        (ClaimsBootSector(sector.data()) && first.refusal.kind == RefusalKind::kNotFat)) {
      first = parsed;
      haveFirst = true;
    }
  }
  if (!haveFirst) first.refusal = {RefusalKind::kNotFat, "beyond the image's end"};
  // Which partition holds no volume.
  if (first.refusal.kind == RefusalKind::kNotFat) {
    first.refusal.detail =
        "partition " + std::to_string(entry.number) + ": " + first.refusal.detail;
  }
  return first;
}

// The partition the drive is without a number: the first entry whose type
// says FAT, or failing that the first whose first sector claims to be a
// boot sector. Damage there refuses the image: another partition is never
// taken in its place.
std::optional<PartitionEntry> FirstFatPartition(int fd, uint64_t fileBytes,
                                                const std::vector<PartitionEntry>& table) {
  for (const PartitionEntry& entry : table) {
    if (IsFatType(entry.type)) return entry;
  }
  for (const PartitionEntry& entry : table) {
    if (IsContainerType(entry.type)) continue;
    uint64_t offset = 0;
    const Parsed tried = ParsePartition(fd, fileBytes, entry, offset);
    if (tried.layout || tried.refusal.kind != RefusalKind::kNotFat) return entry;
  }
  return std::nullopt;
}

std::string Numbers(const std::vector<PartitionEntry>& entries) {
  std::string text;
  for (const PartitionEntry& entry : entries) {
    if (!text.empty()) text += ", ";
    text += std::to_string(entry.number);
  }
  return text;
}

DeviceWrapper& Wrapper() {
  static DeviceWrapper wrapper;
  return wrapper;
}

}  // namespace

void WrapImageDevices(DeviceWrapper wrapper) {
  Wrapper() = std::move(wrapper);
}

std::unique_ptr<SectorDevice> DeviceToMount(std::unique_ptr<ImageDevice> device) {
  if (Wrapper()) return Wrapper()(std::move(device));
  return device;
}

ImageOpenResult OpenImage(const std::string& path, uint32_t partition, bool writeProtect) {
  bool writable = !writeProtect;
  Fd file(writable ? ::open(path.c_str(), O_RDWR | O_CLOEXEC) : -1);
  if (!file.Valid() && (!writable || errno == EACCES || errno == EPERM || errno == EROFS)) {
    writable = false;
    file = Fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  }
  if (!file.Valid()) return Refuse(RefusalKind::kCannotOpen, std::strerror(errno));
  const int fd = file.Get();
  struct stat info {};
  if (::fstat(fd, &info) != 0) return Refuse(RefusalKind::kCannotOpen, std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return Refuse(RefusalKind::kCannotOpen, "not a regular file");
  // A host file without its owner's write permission is read-only, as the
  // directory drive takes it, also to a superuser whom the host would let
  // write it.
  if ((info.st_mode & S_IWUSR) == 0) writable = false;
  const auto fileBytes = static_cast<uint64_t>(info.st_size);
  std::array<uint8_t, kBootSectorBytes> first{};
  if (fileBytes < first.size()) return Refuse(RefusalKind::kNotFat, "shorter than a sector");
  if (!ReadAt(fd, 0, first.data(), first.size())) {
    return Refuse(RefusalKind::kCannotOpen, std::strerror(errno));
  }

  uint64_t offset = 0;
  uint32_t chosen = 0;
  Parsed parsed;
  if (partition == 0) parsed = Parse(first.data(), fileBytes);
  if (!parsed.layout) {
    const std::optional<std::vector<PartitionEntry>> table = ReadPartitionTable(first.data());
    if (!table) {
      const std::string damage = TableDamage(first.data());
      if (partition != 0) {
        // A floppy or superfloppy image is one volume: it has no partition N.
        if (ParseBootSector(first.data(), fileBytes).layout) {
          return Refuse(
              RefusalKind::kPartitionOutOfRange,
              std::to_string(partition) + "; the image is one volume, without a partition table");
        }
        return Refuse(RefusalKind::kNotFat, damage.empty() ? "no partition table" : damage);
      }
      // A sector that claims to be a boot sector is refused for its own
      // damage, a master boot record for its table's.
      if (!damage.empty() && !ClaimsBootSector(first.data())) {
        return Refuse(RefusalKind::kNotFat, damage);
      }
      ImageOpenResult result;
      result.refusal = parsed.refusal;
      return result;
    }
    if (partition != 0) {
      const auto entry = std::find_if(table->begin(), table->end(), [&](const PartitionEntry& e) {
        return e.number == partition;
      });
      if (entry == table->end()) {
        return Refuse(RefusalKind::kPartitionOutOfRange,
                      std::to_string(partition) + "; the image has " + Numbers(*table));
      }
      if (IsContainerType(entry->type)) {
        return Refuse(RefusalKind::kNotFat,
                      "partition " + std::to_string(partition) + " holds other partitions");
      }
      parsed = ParsePartition(fd, fileBytes, *entry, offset);
      chosen = partition;
    } else {
      const std::optional<PartitionEntry> entry = FirstFatPartition(fd, fileBytes, *table);
      if (!entry) return Refuse(RefusalKind::kNotFat, "no FAT partition");
      parsed = ParsePartition(fd, fileBytes, *entry, offset);
      chosen = entry->number;
    }
    if (!parsed.layout) {
      ImageOpenResult result;
      result.refusal = parsed.refusal;
      return result;
    }
  }

  ImageOpenResult result;
  OpenedImage image;
  image.layout = *parsed.layout;
  image.offsetBytes = offset;
  image.partition = chosen;
  image.device = std::make_unique<ImageDevice>(std::move(file), offset, image.layout.bytesPerSector,
                                               image.layout.totalSectors, writable);
  result.image = std::move(image);
  return result;
}

}  // namespace pc::fat
