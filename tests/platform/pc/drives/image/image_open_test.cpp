// Finding the volume in an image: superfloppies, partition tables, and the
// one-line reasons for refusing an image.
#include <gtest/gtest.h>

#include "platform/pc/drives/image/image_open.h"
#include "support/fat_tools.h"
#include "support/temp_dir.h"

namespace vorla_test::image {
namespace {

using pc::fat::OpenImage;
using pc::fat::RefusalKind;

struct Entry {
  uint8_t type;
  uint32_t first;  // in 512-byte sectors
  uint32_t count;
};

// A disk image: a master boot record with the entries, then volumes placed
// at their entries' sectors.
std::string Disk(const std::vector<Entry>& entries,
                 const std::vector<std::pair<uint32_t, std::string>>& volumes, uint64_t bytes) {
  std::string disk(bytes, '\0');
  for (size_t i = 0; i < entries.size(); ++i) {
    char* e = &disk[446 + 16 * i];
    e[4] = static_cast<char>(entries[i].type);
    for (int b = 0; b < 4; ++b) {
      e[8 + b] = static_cast<char>(entries[i].first >> (8 * b));
      e[12 + b] = static_cast<char>(entries[i].count >> (8 * b));
    }
  }
  disk[510] = 0x55;
  disk[511] = static_cast<char>(0xAA);
  for (const auto& [sector, volume] : volumes)
    disk.replace(uint64_t{sector} * 512, volume.size(), volume);
  return disk;
}

class ImageOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ToolsPresent()) GTEST_SKIP() << "mkfs.fat, fsck.fat or mtools missing";
  }

  std::string Volume(const ImageShape& shape) {
    const std::optional<TestImage> image = TestImage::Make(shape, dir_.Path());
    EXPECT_TRUE(image);
    return image ? image->Bytes() : std::string();
  }

  std::string Save(const std::string& name, const std::string& bytes) {
    WriteFile(dir_.File(name), bytes);
    return dir_.File(name);
  }

  vorla_test::TempDir dir_;
};

TEST_F(ImageOpen, FindsTheVolumeOfASuperfloppyAndOfEachPartition) {
  const std::string fat16 = Volume({"fat16", 16, 8192, 512, 1});
  const std::string fat12 = Volume({"fat12", 12, 1440});
  const std::string sectors4k = Volume({"fat16_4k", 16, 20000, 4096, 1});
  // Partition 1 holds no FAT volume; 2 and 3 do; the 4096-byte-sector
  // volume sits in a table counted in 512-byte sectors.
  const std::string disk =
      Disk({{0x83, 64, 2048}, {0x06, 4096, 16384}, {0x01, 20480, 2880}, {0x0E, 24576, 40000}},
           {{4096, fat16}, {20480, fat12}, {24576, sectors4k}},
           uint64_t{24576} * 512 + sectors4k.size());
  const std::string path = Save("disk.img", disk);
  struct Case {
    const char* image;
    uint32_t partition;
    uint64_t offset;
    uint32_t chosen;
    uint32_t sectorBytes;
  };
  for (const Case c : {Case{"fat12", 0, 0, 0, 512}, Case{"disk", 0, uint64_t{4096} * 512, 2, 512},
                       Case{"disk", 2, uint64_t{4096} * 512, 2, 512},
                       Case{"disk", 3, uint64_t{20480} * 512, 3, 512},
                       Case{"disk", 4, uint64_t{24576} * 512, 4, 4096}}) {
    SCOPED_TRACE(std::string(c.image) + "@" + std::to_string(c.partition));
    const auto opened =
        OpenImage(c.image == std::string("disk") ? path : Save("f.img", fat12), c.partition, false);
    ASSERT_TRUE(opened.image) << opened.refusal.Text();
    EXPECT_EQ(opened.image->offsetBytes, c.offset);
    EXPECT_EQ(opened.image->partition, c.chosen);
    EXPECT_EQ(opened.image->layout.bytesPerSector, c.sectorBytes);
    EXPECT_TRUE(opened.image->device->Writable());
  }
}

TEST_F(ImageOpen, RefusesWithOneLineReasons) {
  const std::string fat16 = Volume({"fat16", 16, 8192, 512, 1});
  std::string damaged = fat16;
  damaged[0x0D] = 3;  // sectors per cluster
  std::string sectors256 = fat16;
  sectors256[0x0B] = 0;
  sectors256[0x0C] = 1;
  const std::string twoPartitions =
      Disk({{0x06, 64, 16384}, {0x05, 20000, 100}}, {{64, fat16}}, uint64_t{20100} * 512);
  struct Case {
    const char* name;
    std::string bytes;
    uint32_t partition;
    RefusalKind kind;
    const char* text;
  };
  const Case cases[] = {
      {"text", std::string(4096, 'x'), 0, RefusalKind::kNotFat,
       "not a FAT volume (no boot sector)"},
      {"empty", "", 0, RefusalKind::kNotFat, "not a FAT volume (shorter than a sector)"},
      {"damaged", damaged, 0, RefusalKind::kDamagedBootSector,
       "damaged boot sector (sectors per cluster 3)"},
      {"256-byte sectors", sectors256, 0, RefusalKind::kUnsupportedSectorSize,
       "unsupported sector size (256 bytes)"},
      {"truncated", fat16.substr(0, 100000), 0, RefusalKind::kDamagedBootSector, nullptr},
      {"partition 3", twoPartitions, 3, RefusalKind::kPartitionOutOfRange,
       "partition number out of range (3; the image has 1, 2)"},
      {"partition 9", twoPartitions, 9, RefusalKind::kPartitionOutOfRange, nullptr},
      {"extended", twoPartitions, 2, RefusalKind::kNotFat,
       "not a FAT volume (partition 2 holds other partitions)"},
      {"no table", fat16, 1, RefusalKind::kPartitionOutOfRange,
       "partition number out of range (1; the image is one volume, without a partition table)"},
      {"no table and no volume", std::string(1474560, '\xF6'), 1, RefusalKind::kNotFat,
       "not a FAT volume (no partition table)"},
      {"damaged in a partition", Disk({{0x06, 64, 16384}}, {{64, damaged}}, uint64_t{16448} * 512),
       0, RefusalKind::kDamagedBootSector, "damaged boot sector (sectors per cluster 3)"},
      {"no FAT partition", Disk({{0x83, 64, 100}}, {}, uint64_t{200} * 512), 0,
       RefusalKind::kNotFat, "not a FAT volume (no FAT partition)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto opened = OpenImage(Save("case.img", c.bytes), c.partition, false);
    ASSERT_FALSE(opened.image);
    EXPECT_EQ(opened.refusal.kind, c.kind) << opened.refusal.Text();
    if (c.text != nullptr) {
      EXPECT_EQ(opened.refusal.Text(), c.text);
    }
  }
  EXPECT_EQ(OpenImage(dir_.File("missing.img"), 0, false).refusal.Text(),
            "cannot read the image (No such file or directory)");
  EXPECT_EQ(OpenImage(dir_.Path(), 0, true).refusal.Text(),
            "cannot read the image (not a regular file)");
}

// Without a number the drive is the first entry whose type says FAT: when
// its boot sector is damaged the image is refused for it, and the next
// partition, however sound, is never taken in its place.
TEST_F(ImageOpen, RefusesADamagedFirstFatPartitionRatherThanTakeTheNext) {
  const std::string fat16 = Volume({"fat16", 16, 8192, 512, 1});
  auto withFirst = [&](const std::string& first, uint32_t firstCount = 16384) {
    return Disk({{0x06, 64, firstCount}, {0x06, 16448, 16384}}, {{64, first}, {16448, fat16}},
                uint64_t{16448 + 16384} * 512);
  };
  auto field = [&](size_t at, char value) {
    std::string bytes = fat16;
    bytes[at] = value;
    return bytes;
  };
  std::string badFlag = withFirst(fat16);
  badFlag[446 + 16] = 0x7F;
  struct Case {
    const char* name;
    std::string bytes;
    const char* text;
  };
  const Case cases[] = {
      {"sectors per cluster 3", withFirst(field(0x0D, 3)),
       "damaged boot sector (sectors per cluster 3)"},
      {"sector size 0", withFirst(field(0x0C, 0)), "damaged boot sector (bytes per sector 0)"},
      {"no FAT", withFirst(field(0x10, 0)), "damaged boot sector (no FAT)"},
      {"zeroed", withFirst(std::string(512, '\0')),
       "not a FAT volume (partition 1: no boot sector)"},
      {"garbage", withFirst(std::string(512, '\x5A')),
       "not a FAT volume (partition 1: no boot sector)"},
      {"of no sectors", withFirst(fat16, 0), "not a FAT volume (partition 1 has no sectors)"},
      {"boot flag 7Fh", badFlag, "not a FAT volume (partition 2 has a boot flag of 7Fh)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Save("case.img", c.bytes);
    const auto opened = OpenImage(path, 0, false);
    ASSERT_FALSE(opened.image) << "took partition " << opened.image->partition;
    EXPECT_EQ(opened.refusal.Text(), c.text);
  }
  // A partition whose type does not say FAT gives way to one that does.
  const std::string path =
      Save("typed.img", Disk({{0x83, 64, 16384}, {0x0E, 16448, 16384}},
                             {{64, fat16}, {16448, fat16}}, uint64_t{16448 + 16384} * 512));
  const auto opened = OpenImage(path, 0, false);
  ASSERT_TRUE(opened.image) << opened.refusal.Text();
  EXPECT_EQ(opened.image->partition, 2u);
}

TEST_F(ImageOpen, WriteProtectGivesADeviceThatRefusesWrites) {
  const auto opened = OpenImage(Save("f.img", Volume({"fat12", 12, 1440})), 0, true);
  ASSERT_TRUE(opened.image);
  std::vector<uint8_t> sector(512);
  EXPECT_EQ(opened.image->device->Write(0, 1, sector.data()), pc::fat::IoResult::kWriteProtected);
  EXPECT_EQ(opened.image->device->Write(5000, 1, sector.data()),
            pc::fat::IoResult::kWriteProtected);
}

}  // namespace
}  // namespace vorla_test::image
