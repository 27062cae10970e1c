// Power cuts during a whole run of the program on an image drive. The
// program runs once, in-process through the DOS kernel and the image drive,
// with every write the FAT engine makes to the image (its sector, its bytes
// and its step: create, data, FAT, size, delete, rename, FSInfo) and every
// sync recorded. Each state a cut could leave is then rebuilt from the
// record (power_cuts.h) and checked: fsck.fat -n finds at most lost
// clusters, every other file reads back as it was, and the route file is the
// old file or the result (kRouteRule below).
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>

#include "platform/pc/drives/fat/power_cuts.h"
#include "platform/pc/drives/fat/raw_volume.h"
#include "platform/pc/drives/fat/recording_device.h"
#include "platform/pc/drives/fat/route_cut_check.h"
#include "platform/pc/drives/image/image_open.h"
#include "support/fat_tools.h"
#include "support/machine_rig.h"
#include "support/route_model.h"

namespace {

using vorla_test::ImageShape;
using vorla_test::TestImage;
using vorla_test::fat::RouteRule;

// What the program's end may leave of the route file on an image drive. Its
// delete of HROUTE.SYS and rename of HROUTE.NEW become one replacement there
// (the kernel deletes in name only, the volume puts the new file in the old
// one's place): HROUTE.SYS is the old file or the result at every instant.
// A drive that deleted and then renamed would need kMayBeMissing.
constexpr RouteRule kRouteRule = RouteRule::kNeverMissing;

constexpr char kLongName[] = "The Route File.sys";

// Where the route file's entry and its neighbours lie in \ZUL\SYSTEM.
enum class Place : uint8_t {
  kPlain,
  kLongNameSameSector,      // its long name's parts in its own sector
  kLongNamePreviousSector,  // in the sector before, of the same cluster
  kLongNamePreviousCluster,
  kFullDirectory,  // no free entry: HROUTE.NEW makes the directory grow
  kNearlyFull,     // room for the result and one cluster more
};

struct ReplayCase {
  const char* name;
  ImageShape shape;
  uint32_t partition = 0;  // as --drive C=FILE@N names it
  std::string route;
  std::optional<std::string> stale = std::nullopt;  // HROUTE.NEW of an earlier run
  Place place = Place::kPlain;
};

void PrintTo(const ReplayCase& c, std::ostream* out) {
  *out << c.name;
}

// Lines with a duplicate now and then.
std::string Route(size_t bytes) {
  std::string text;
  for (uint32_t i = 0; text.size() < bytes; ++i) {
    const std::string line = "STOP " + std::to_string(i / 3) + " ROAD " + std::to_string(i % 5);
    text += line + "\r\n" + (i % 4 == 0 ? line + "\r\n" : "");
  }
  return text;
}

std::string Repeated(const std::string& line, size_t times) {
  std::string text;
  for (size_t i = 0; i < times; ++i) text += line + "\r\n";
  return text;
}

std::string Distinct(size_t lines) {
  std::string text;
  for (size_t i = 0; i < lines; ++i) text += "PLACE " + std::to_string(i) + "\r\n";
  return text;
}

// The name mtools gives a file put under kLongName.
constexpr char kGeneratedName[] = "THEROU~1SYS";

class PowerCutReplay : public ::testing::TestWithParam<ReplayCase> {
 protected:
  void SetUp() override {
    if (!vorla_test::ToolsPresent()) GTEST_SKIP() << "mkfs.fat, fsck.fat or mtools missing";
  }

  // The image of the case, or none (with a failure).
  std::optional<TestImage> Prepare(const ReplayCase& c) {
    std::optional<TestImage> image = TestImage::Make(c.shape, dir_.Path());
    if (!image || !image->MakeDirectory("/ZUL") || !image->MakeDirectory("/ZUL/SYSTEM")) {
      ADD_FAILURE() << "cannot make the image";
      return std::nullopt;
    }
    // Files before the route file's entry: 12 put it at the start of the
    // directory's second sector; 13 fill the first sector with it.
    size_t fillers = 0;
    if (c.place == Place::kLongNamePreviousSector || c.place == Place::kLongNamePreviousCluster) {
      fillers = 12;
    }
    if (c.place == Place::kFullDirectory) fillers = 13;
    for (size_t i = 0; i < fillers; ++i) {
      const std::string name = "/ZUL/SYSTEM/F" + std::to_string(i) + ".TXT";
      if (!image->Put(name, "filler " + std::to_string(i) + "\r\n")) ADD_FAILURE() << name;
    }
    const bool longName = c.place == Place::kLongNameSameSector ||
                          c.place == Place::kLongNamePreviousSector ||
                          c.place == Place::kLongNamePreviousCluster;
    if (!image->Put(std::string("/ZUL/SYSTEM/") + (longName ? kLongName : "HROUTE.SYS"), c.route)) {
      ADD_FAILURE() << "cannot put the route file";
      return std::nullopt;
    }
    if (longName && !NameItRoute(*image, c.place)) return std::nullopt;
    if (c.stale && !image->Put("/ZUL/SYSTEM/HROUTE.NEW", *c.stale)) ADD_FAILURE() << "stale";
    if (c.place == Place::kNearlyFull) {
      const std::string listing = image->Listing("/");
      std::string free = listing.substr(0, listing.find(" bytes free"));
      free = free.substr(free.find_last_of('\n') + 1);
      std::erase(free, ' ');
      const uint64_t cluster = uint64_t{c.shape.sectorBytes} *
                               (c.shape.clusterSectors == 0 ? 1 : c.shape.clusterSectors);
      const uint64_t result = vorla_test::ModelPass(c.route).newFile.size();
      const uint64_t needed = (result + cluster - 1) / cluster * cluster + cluster;
      if (!image->Put("/FILLER.BIN", std::string(std::stoull(free) - needed, 'f'))) {
        ADD_FAILURE() << "cannot fill the volume";
      }
    }
    return image;
  }

  // Gives the file put under kLongName the short name HROUTE.SYS, its long
  // name's check bytes following, and checks where its parts ended up.
  bool NameItRoute(const TestImage& image, Place place) {
    std::optional<vorla_test::fat::RawVolume> raw =
        vorla_test::fat::RawVolume::Of(image.Bytes(), image.VolumeOffset());
    if (!raw) return false;
    const auto renamed = raw->RenameShort(kGeneratedName, "HROUTE  SYS");
    if (!renamed || renamed->parts.size() != 2) {
      ADD_FAILURE() << "no " << kGeneratedName << " with a long name of two parts";
      return false;
    }
    const uint32_t sector = raw->VolumeLayout().bytesPerSector;
    const uint32_t cluster = raw->VolumeLayout().ClusterBytes();
    const uint64_t entry = renamed->entry;
    const uint64_t inVolume = entry - image.VolumeOffset();
    const bool sameSector = renamed->parts.back() / sector == entry / sector;
    const bool adjacent = renamed->parts.front() + 32 == entry;
    bool placed = false;
    if (place == Place::kLongNameSameSector) placed = sameSector;
    if (place == Place::kLongNamePreviousSector) {
      placed = !sameSector && adjacent && inVolume % cluster != 0;
    }
    if (place == Place::kLongNamePreviousCluster) placed = inVolume % cluster == 0;
    EXPECT_TRUE(placed) << "the long name's parts are not where the case wants them";
    vorla_test::WriteFile(image.Path(), raw->Image());
    EXPECT_EQ(image.CheckerFindings(), std::vector<std::string>{});
    return placed;
  }

  vorla_test::TempDir dir_;
  vorla_test::TempDir scratch_;
};

TEST_P(PowerCutReplay, EveryCutLeavesTheRouteFileWholeAndOnlyLostClusters) {
  const ReplayCase& c = GetParam();
  std::optional<TestImage> image = Prepare(c);
  ASSERT_TRUE(image);
  ASSERT_FALSE(HasFailure());
  const std::string before = image->Bytes();
  const std::string baseVolume = before.substr(image->VolumeOffset());

  vorla_test::fat::RouteCutCheck check;
  check.original = c.route;
  check.result = vorla_test::ModelPass(c.route).newFile;
  check.rule = kRouteRule;
  if (c.place == Place::kLongNameSameSector || c.place == Place::kLongNamePreviousSector ||
      c.place == Place::kLongNamePreviousCluster) {
    check.routeLongName = kLongName;
  }
  vorla_test::WriteFile(dir_.File("base.volume"), baseVolume);
  check.others = vorla_test::fat::FilesOf(dir_.File("base.volume"), dir_.File("base.files"));
  for (const char* name :
       {"ZUL/SYSTEM/HROUTE.SYS", "ZUL/SYSTEM/HROUTE.NEW", "ZUL/SYSTEM/The Route File.sys"}) {
    check.others.erase(name);
  }

  // The run, recorded.
  auto recording = std::make_shared<pc::fat::Recording>();
  pc::fat::WrapImageDevices([recording](std::unique_ptr<pc::fat::SectorDevice> device) {
    return std::make_unique<pc::fat::RecordingDevice>(std::move(device), recording);
  });
  vorla_test::RunResult run;
  {
    pc::MachineConfig config = vorla_test::TestConfig(scratch_);
    config.drives.front().hostPath = image->Path();
    config.drives.front().kind = pc::DriveKind::kImage;
    config.drives.front().partition = c.partition;
    pc::Machine machine(config);
    run = vorla_test::RunProgram(machine);
  }
  pc::fat::WrapImageDevices(nullptr);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const std::string after = image->Bytes().substr(image->VolumeOffset());

  std::vector<std::string> failures;
  const vorla_test::fat::CutCounts counts = vorla_test::fat::ReplayCuts(
      baseVolume, *recording, dir_.Path(), 20240517,
      [&](const std::string& path, bool final) {
        std::vector<std::string> problems = check(path, final);
        // The record rebuilds what the run left.
        if (final && vorla_test::ReadFile(path) != after) {
          problems.push_back("the replayed writes differ from the image the run left");
        }
        return problems;
      },
      failures);
  for (size_t i = 0; i < failures.size() && i < 12; ++i) ADD_FAILURE() << failures[i];
  if (!failures.empty()) std::printf("%s", vorla_test::fat::DescribeRecording(*recording).c_str());
  std::printf("%s: %zu writes in %zu epochs; %zu states (%zu with a torn write), %zu checked\n",
              c.name, counts.writes, counts.epochs, counts.states, counts.torn, counts.checked);
}

const ImageShape kFloppy{"floppy", 12, 1440};
const ImageShape kFat16{"fat16", 16, 16384, 512, 1, 2048};
// Named, not written in the table: GCC 12 at -O3 takes the name of a shape
// built inside a long ::testing::Values list for maybe uninitialised.
const ImageShape kFat32Partition{"fat32", 32, 40000, 512, 1, 2048};
const ImageShape kFat32Superfloppy{"fat32sf", 32, 40000, 512, 1};
const ImageShape kOneFat{"onefat", 16, 16384, 512, 1, 0, 1};
const ImageShape kClusters4k{"c4k", 16, 32768, 512, 8};
const ImageShape kFat16FourSectorClusters{"fat16c4", 16, 16384, 512, 4, 2048};
const ImageShape kFat32Large{"fat32large", 32, 40000, 512, 1, 2048};

INSTANTIATE_TEST_SUITE_P(
    Routes, PowerCutReplay,
    ::testing::Values(
        ReplayCase{"fat12_floppy", kFloppy, 0, Route(6000)},
        ReplayCase{"fat16_partition", kFat16, 0, Route(6000)},
        ReplayCase{"fat32_partition", kFat32Partition, 1, Route(6000)},
        ReplayCase{"fat32_superfloppy", kFat32Superfloppy, 0, Route(6000)},
        ReplayCase{"one_fat", kOneFat, 0, Route(6000)},
        ReplayCase{"clusters_4k", kClusters4k, 0, Route(20000)},
        ReplayCase{"empty_route_file", kFloppy, 0, ""},
        ReplayCase{"all_duplicates", kFloppy, 0, Repeated("SAME STOP", 600)},
        ReplayCase{"no_duplicates", kFloppy, 0, Distinct(500)},
        ReplayCase{"stale_new_shorter", kFloppy, 0, Route(6000), std::string(300, 's')},
        ReplayCase{"stale_new_longer", kFat16, 0, Route(6000), std::string(20000, 's')},
        ReplayCase{"long_name_same_sector", kFloppy, 0, Route(3000), std::nullopt,
                   Place::kLongNameSameSector},
        ReplayCase{"long_name_previous_sector", kFat16FourSectorClusters, 0, Route(3000),
                   std::nullopt, Place::kLongNamePreviousSector},
        ReplayCase{"long_name_previous_cluster", kFat16, 0, Route(3000), std::nullopt,
                   Place::kLongNamePreviousCluster},
        ReplayCase{"full_directory", kFat16, 0, Route(3000), std::nullopt, Place::kFullDirectory},
        ReplayCase{"nearly_full_volume", kFloppy, 0, Route(6000), std::nullopt, Place::kNearlyFull},
        ReplayCase{"large_route_file", kFat32Large, 0, Route(600000)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
