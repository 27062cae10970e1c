// Validating the boot sector: the FAT type from the cluster count alone, and
// a refusal with its reason for every field that does not hold.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "platform/pc/drives/fat/boot_sector.h"
#include "platform/pc/drives/fat/little_endian.h"
#include "platform/pc/drives/image/refusal.h"

namespace vorla_test::fat {
namespace {

using pc::fat::FatType;
using pc::fat::Get16;
using pc::fat::ParseBootSector;
using pc::fat::Put16;
using pc::fat::Put32;
using pc::fat::RefusalKind;
using pc::fat::RefusalOf;

using Sector = std::array<uint8_t, 512>;

// A boot sector for a volume of the given data clusters of one 512-byte
// sector each, with FAT32's fields when fat32.
Sector BootSector(uint32_t clusters, bool fat32) {
  // Zero-filled first, so a field not set below reads as zero, such as the 16-bit FAT size when
  // fat32.
  Sector b{};
  b[0] = 0xEB;
  b[1] = 0x58;
  b[2] = 0x90;
  std::memcpy(&b[3], "MSWIN4.1", 8);
  Put16(&b[0x0B], 512);
  b[0x0D] = 1;
  b[0x10] = 2;
  b[0x15] = 0xF8;
  // The width only sizes the table; nothing in the sector states it. 4084 clusters give 12 bits
  // and 4085 give 16, while 32 is the caller's choice whatever the count.
  const uint32_t bits = fat32 ? 32 : clusters < 4085 ? 12 : 16;
  // Two entries more than clusters, as numbering starts at 2, rounded up to sectors, plus one to
  // spare. For 5000 clusters at 16 bits that is 5002 * 2 = 10004 bytes, 20 sectors, so 21. The
  // spare also covers the half byte the division drops for an odd number of 12-bit entries.
  const uint32_t fatSectors = ((clusters + 2) * bits / 8 + 511) / 512 + 1;
  const uint32_t reserved = fat32 ? 32 : 1;
  // 512 root entries of 32 bytes fill 32 sectors; FAT32 keeps its root in clusters, so count and
  // area are zero there.
  const uint32_t rootSectors = fat32 ? 0 : 32;
  Put16(&b[0x0E], static_cast<uint16_t>(reserved));
  Put16(&b[0x11], fat32 ? 0 : 512);
  // The sum leaves exactly the clusters asked for as data: 5000 give 1 + 2 * 21 + 32 + 5000 = 5075
  // sectors. It goes in the 32-bit field; the 16-bit one at 0x13 stays zero.
  Put32(&b[0x20], reserved + 2 * fatSectors + rootSectors + clusters);
  if (fat32) {
    Put32(&b[0x24], fatSectors);
    Put32(&b[0x2C], 2);
    Put16(&b[0x30], 1);
  } else {
    Put16(&b[0x16], static_cast<uint16_t>(fatSectors));
  }
  b[510] = 0x55;
  b[511] = 0xAA;
  return b;
}

// 2^40 bytes, far more than the volumes built here claim, so the image's size cannot be the cause
// of a refusal.
constexpr uint64_t kRoom = uint64_t{1} << 40;

TEST(BootSector, FatTypeFollowsTheClusterCount) {
  struct Case {
    uint32_t clusters;
    bool fat32Fields;
    FatType type;
  };
  // The counts sit on both sides of each boundary, so a comparison off by one shows.
  for (const Case c : {Case{1, false, FatType::kFat12}, Case{4084, false, FatType::kFat12},
                       Case{4085, false, FatType::kFat16}, Case{65524, false, FatType::kFat16},
                       Case{65525, true, FatType::kFat32}, Case{300000, true, FatType::kFat32}}) {
    SCOPED_TRACE(c.clusters);
    const Sector b = BootSector(c.clusters, c.fat32Fields);
    const auto parsed = ParseBootSector(b.data(), kRoom);
    ASSERT_TRUE(parsed.layout) << RefusalOf(parsed).Text();
    EXPECT_EQ(parsed.layout->type, c.type);
    EXPECT_EQ(parsed.layout->clusterCount, c.clusters);
    // Clusters are numbered from 2, so 4084 of them end at 4085.
    EXPECT_EQ(parsed.layout->MaxCluster(), c.clusters + 1);
  }
}

TEST(BootSector, RefusesEveryFieldThatDoesNotHold) {
  struct Case {
    const char* name;
    uint32_t clusters;
    bool fat32;
    void (*damage)(Sector&);
    RefusalKind kind;
    const char* text;
  };
  // "FAT too small" takes off two sectors because one would only remove the spare: 19 sectors hold
  // 4864 entries of 16 bits, fewer than the 5002 needed. Cluster 70002 and FSInfo sector 32 are
  // the first values out of range, as 70000 clusters end at 70001 and the 32 reserved sectors are
  // 0 to 31.
  const Case cases[] = {
      {"no jump", 5000, false, [](Sector& b) { b[0] = 0; }, RefusalKind::kNotFat,
       "not a FAT volume (no boot sector)"},
      {"exFAT", 5000, false, [](Sector& b) { std::memcpy(&b[3], "EXFAT   ", 8); },
       RefusalKind::kNotFat, "not a FAT volume (exFAT)"},
      {"256-byte sectors", 5000, false, [](Sector& b) { Put16(&b[0x0B], 256); },
       RefusalKind::kUnsupportedSectorSize, "unsupported sector size (256 bytes)"},
      {"8192-byte sectors", 5000, false, [](Sector& b) { Put16(&b[0x0B], 8192); },
       RefusalKind::kUnsupportedSectorSize, "unsupported sector size (8192 bytes)"},
      {"odd sector size", 5000, false, [](Sector& b) { Put16(&b[0x0B], 520); },
       RefusalKind::kDamagedBootSector, "damaged boot sector (bytes per sector 520)"},
      {"3 sectors per cluster", 5000, false, [](Sector& b) { b[0x0D] = 3; },
       RefusalKind::kDamagedBootSector, "damaged boot sector (sectors per cluster 3)"},
      {"0 sectors per cluster", 5000, false, [](Sector& b) { b[0x0D] = 0; },
       RefusalKind::kDamagedBootSector, "damaged boot sector (sectors per cluster 0)"},
      {"no reserved sector", 5000, false, [](Sector& b) { Put16(&b[0x0E], 0); },
       RefusalKind::kDamagedBootSector, "damaged boot sector (no reserved sector)"},
      {"no FAT", 5000, false, [](Sector& b) { b[0x10] = 0; }, RefusalKind::kDamagedBootSector,
       "damaged boot sector (no FAT)"},
      {"no sectors", 5000, false, [](Sector& b) { Put32(&b[0x20], 0); },
       RefusalKind::kDamagedBootSector, "damaged boot sector (no sectors)"},
      {"FAT of no sectors", 5000, false, [](Sector& b) { Put16(&b[0x16], 0); },
       RefusalKind::kDamagedBootSector, nullptr},
      {"FAT too small", 5000, false, [](Sector& b) { Put16(&b[0x16], Get16(&b[0x16]) - 2); },
       RefusalKind::kDamagedBootSector, nullptr},
      {"no root directory", 5000, false, [](Sector& b) { Put16(&b[0x11], 0); },
       RefusalKind::kDamagedBootSector, "damaged boot sector (no root directory)"},
      {"metadata fills the volume", 5000, false, [](Sector& b) { Put16(&b[0x0E], 60000); },
       RefusalKind::kDamagedBootSector, "damaged boot sector (no room for data)"},
      {"FAT32 root outside", 70000, true, [](Sector& b) { Put32(&b[0x2C], 70002); },
       RefusalKind::kDamagedBootSector, "damaged boot sector (root directory at cluster 70002)"},
      {"FAT32 FSInfo past the reserved", 70000, true, [](Sector& b) { Put16(&b[0x30], 32); },
       RefusalKind::kDamagedBootSector, "damaged boot sector (FSInfo at sector 32)"},
      {"FAT32 count with a fixed root", 70000, true, [](Sector& b) { Put16(&b[0x11], 512); },
       RefusalKind::kDamagedBootSector, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sector b = BootSector(c.clusters, c.fat32);
    // The undamaged sector has to parse first, or a mistake in BootSector could pass for the
    // refusal the row expects.
    ASSERT_TRUE(ParseBootSector(b.data(), kRoom).layout);
    c.damage(b);
    const auto parsed = ParseBootSector(b.data(), kRoom);
    ASSERT_FALSE(parsed.layout);
    EXPECT_EQ(RefusalOf(parsed).kind, c.kind) << RefusalOf(parsed).Text();
    // A null text leaves the wording open; only the kind is checked.
    if (c.text != nullptr) {
      EXPECT_EQ(RefusalOf(parsed).Text(), c.text);
    }
  }
}

TEST(BootSector, RefusesAVolumeLargerThanItsImage) {
  const Sector b = BootSector(5000, false);
  // Room for 1000 sectors, while the boot sector claims 5075.
  const auto parsed = ParseBootSector(b.data(), uint64_t{512} * 1000);
  ASSERT_FALSE(parsed.layout);
  EXPECT_EQ(RefusalOf(parsed).kind, RefusalKind::kDamagedBootSector);
}

}  // namespace
}  // namespace vorla_test::fat
