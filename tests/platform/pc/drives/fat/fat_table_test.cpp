// The FAT's entries on disk: FAT12's shared bytes, FAT32's reserved bits,
// and the write-out to every copy.
#include <gtest/gtest.h>

#include "platform/pc/drives/fat/fat_table.h"
#include "platform/pc/drives/fat/memory_device.h"

namespace vorla_test::fat {
namespace {

using pc::fat::FatTable;
using pc::fat::FatType;
using pc::fat::IoResult;
using pc::fat::Layout;
using pc::fat::Link;

Layout SmallLayout(FatType type, uint32_t clusters, uint32_t fatSectors) {
  Layout layout;
  layout.type = type;
  layout.reservedSectors = 1;
  layout.fatCount = 2;
  layout.fatSectors = fatSectors;
  layout.clusterCount = clusters;
  layout.totalSectors = 1 + 2 * fatSectors + clusters;
  layout.firstDataSector = 1 + 2 * fatSectors;
  return layout;
}

TEST(FatTable, Fat12EntriesShareTheirMiddleByteAndCrossSectors) {
  const Layout layout = SmallLayout(FatType::kFat12, 2000, 6);
  MemoryDevice device(512, layout.totalSectors);
  FatTable fat(layout);
  ASSERT_EQ(fat.Load(device), IoResult::kOk);
  EXPECT_EQ(fat.FreeCount(), 2000u);
  // 340 and 341 share byte 511 of sector 0; 341 reaches into sector 1.
  fat.Set(340, 0xABC);
  fat.Set(341, 0x123);
  fat.Set(342, 0xFFF);
  EXPECT_EQ(fat.Get(340), 0xABCu);
  EXPECT_EQ(fat.Get(341), 0x123u);
  EXPECT_EQ(fat.Get(342), 0xFFFu);
  EXPECT_EQ(fat.FreeCount(), 1997u);
  ASSERT_EQ(fat.WriteOut(device), IoResult::kOk);
  // Both copies, the two sectors the entries touch and no other.
  EXPECT_EQ(device.written, (std::vector<uint64_t>{1, 2, 7, 8}));
  const std::vector<uint8_t>& disk = device.Bytes();
  EXPECT_EQ(disk[512 + 510], 0xBC);
  EXPECT_EQ(disk[512 + 511], 0x3A);
  EXPECT_EQ(disk[512 + 512], 0x12);
  EXPECT_EQ(0, std::memcmp(&disk[512], &disk[size_t{7} * 512], size_t{6} * 512));
  FatTable again(layout);
  ASSERT_EQ(again.Load(device), IoResult::kOk);
  EXPECT_EQ(again.Get(341), 0x123u);
  EXPECT_EQ(again.Classify(again.Get(342)), Link::kEnd);
}

TEST(FatTable, Fat32KeepsTheReservedTopBitsAndSortsValues) {
  const Layout layout = SmallLayout(FatType::kFat32, 70000, 547);
  MemoryDevice device(512, layout.totalSectors);
  device.Bytes()[512 + 5 * 4 + 3] = static_cast<uint8_t>(0xA0);  // cluster 5's top bits
  FatTable fat(layout);
  ASSERT_EQ(fat.Load(device), IoResult::kOk);
  EXPECT_EQ(fat.Get(5), 0u);
  fat.Set(5, 0x0FFFFFFF);
  ASSERT_EQ(fat.WriteOut(device), IoResult::kOk);
  EXPECT_EQ(device.Bytes()[512 + 5 * 4 + 3], 0xAF);
  struct Case {
    uint32_t value;
    Link link;
  };
  for (const Case c : {Case{0, Link::kFree}, Case{1, Link::kOutside}, Case{2, Link::kNext},
                       Case{70001, Link::kNext}, Case{70002, Link::kOutside},
                       Case{0x0FFFFFF7, Link::kBad}, Case{0x0FFFFFF8, Link::kEnd}}) {
    EXPECT_EQ(fat.Classify(c.value), c.link) << c.value;
  }
}

TEST(FatTable, FirstWriteOutMendsACopyThatDiffers) {
  const Layout layout = SmallLayout(FatType::kFat16, 5000, 20);
  MemoryDevice device(512, layout.totalSectors);
  device.Bytes()[size_t{1 + 20 + 9} * 512] = 0x77;  // the second copy's sector 9 differs
  FatTable fat(layout);
  ASSERT_EQ(fat.Load(device), IoResult::kOk);
  fat.Set(2, 0xFFFF);
  ASSERT_EQ(fat.WriteOut(device), IoResult::kOk);
  EXPECT_EQ(0,
            std::memcmp(&device.Bytes()[512], &device.Bytes()[size_t{21} * 512], size_t{20} * 512));
}

TEST(FatTable, FirstWriteOutMendsDifferencesThroughoutALargeFat) {
  // More FAT sectors than the check reads at once: differences on both sides
  // of its pieces' edges, and in the last sector, are all found.
  const Layout layout = SmallLayout(FatType::kFat16, 38000, 150);
  MemoryDevice device(512, layout.totalSectors);
  const std::vector<uint64_t> differing = {63, 64, 128, 149};
  for (const uint64_t sector : differing) device.Bytes()[(1 + 150 + sector) * 512 + 7] = 0x55;
  FatTable fat(layout);
  ASSERT_EQ(fat.Load(device), IoResult::kOk);
  fat.Set(2, 0xFFFF);
  ASSERT_EQ(fat.WriteOut(device), IoResult::kOk);
  EXPECT_EQ(
      0, std::memcmp(&device.Bytes()[512], &device.Bytes()[size_t{151} * 512], size_t{150} * 512));
  // Sector 0 (the entry set) and the differing ones, in both copies.
  std::vector<uint64_t> expected;
  for (const uint64_t copy : {uint64_t{1}, uint64_t{151}}) {
    expected.push_back(copy);
    for (const uint64_t sector : differing) expected.push_back(copy + sector);
  }
  EXPECT_EQ(device.written, expected);
}

}  // namespace
}  // namespace vorla_test::fat
