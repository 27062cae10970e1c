// The FAT's entries on disk: FAT12's shared bytes, FAT32's reserved bits,
// and the write-out to every copy.
#include <gtest/gtest.h>

#include "platform/pc/drives/fat/fat_table.h"
#include "platform/pc/drives/fat/little_endian.h"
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

// A FAT32 table is held as forms of its sectors: whatever is set, in
// whatever order, every entry reads back and reaches both copies byte for
// byte as a plain copy of the table would have it, top bits included.
TEST(FatTable, Fat32ReadsAndWritesAsAWholeCopyWouldThroughEveryChange) {
  const Layout layout = SmallLayout(FatType::kFat32, 70000, 547);
  MemoryDevice device(512, layout.totalSectors);
  std::vector<uint32_t> model(size_t{547} * 128, 0);
  const auto put = [&](uint32_t entry, uint32_t raw) {
    model[entry] = raw;
    pc::fat::Put32(&device.Bytes()[512 + size_t{entry} * 4], raw);
  };
  // On disk: the markers, a chain in one piece from cluster 3 over three
  // sectors with its end, a sector of scattered values with reserved top
  // bits, and a chain whose entries carry top bits.
  put(0, 0x0FFFFFF8);
  put(1, 0xFFFFFFFF);
  for (uint32_t c = 3; c < 400; ++c) put(c, c + 1);
  put(400, 0x0FFFFFFF);
  for (uint32_t c = 1280; c < 1408; c += 3) put(c, 0xA0000000u | (c * 7919 % 70000 + 2));
  for (uint32_t c = 2000; c < 2010; ++c) put(c, 0x10000000u | (c + 1));
  FatTable fat(layout);
  ASSERT_EQ(fat.Load(device), IoResult::kOk);
  const auto set = [&](uint32_t cluster, uint32_t value) {
    fat.Set(cluster, value);
    model[cluster] = (model[cluster] & 0xF0000000u) | (value & 0x0FFFFFFFu);
  };
  // A file made in order, as a growing file takes its clusters, over more
  // sectors than one write-out piece holds; one freed in order, and the
  // made one's tail from its end; a cut back to a shorter chain; and values
  // set all over.
  for (uint32_t c = 5000; c < 5000 + 140 * 128; ++c) {
    set(c, 0x0FFFFFFF);
    if (c > 5000) set(c - 1, c);
  }
  for (uint32_t c = 3; c <= 400; ++c) set(c, 0);
  for (uint32_t c = 5000 + 140 * 128 - 1; c >= 22000; --c) set(c, 0);
  set(5100, 0x0FFFFFFF);
  for (uint32_t c = 5101; c < 5300; ++c) set(c, 0);
  uint32_t seed = 12345;
  for (int i = 0; i < 3000; ++i) {
    seed = seed * 1103515245u + 12345u;
    const uint32_t cluster = 2 + (seed >> 8) % 70000;
    const uint32_t pick = seed % 4;
    set(cluster, pick == 0 ? 0 : pick == 1 ? cluster + 1 : pick == 2 ? 0x0FFFFFFF : seed >> 4);
  }
  uint32_t free = 0;
  for (uint32_t c = 2; c <= 70001; ++c) {
    ASSERT_EQ(fat.Get(c), model[c] & 0x0FFFFFFFu) << c;
    if ((model[c] & 0x0FFFFFFFu) == 0) ++free;
  }
  EXPECT_EQ(fat.FreeCount(), free);
  ASSERT_EQ(fat.WriteOut(device), IoResult::kOk);
  for (const size_t copy : {size_t{1}, size_t{1 + 547}}) {
    for (uint32_t e = 0; e < model.size(); ++e) {
      ASSERT_EQ(pc::fat::Get32(&device.Bytes()[copy * 512 + size_t{e} * 4]), model[e]) << e;
    }
  }
  FatTable again(layout);
  ASSERT_EQ(again.Load(device), IoResult::kOk);
  EXPECT_EQ(again.FreeCount(), free);
  for (uint32_t c = 2; c <= 70001; ++c) ASSERT_EQ(again.Get(c), model[c] & 0x0FFFFFFFu) << c;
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
