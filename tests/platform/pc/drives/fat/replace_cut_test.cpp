// Power cuts while the volume puts HROUTE.NEW in the place of HROUTE.SYS
// (Volume::ReplaceIn, the rename onto a file the kernel deleted in name
// only), with the two entries in one sector of the directory or in two:
// every state a cut could leave (power_cuts.h) has the route file,
// the old bytes or the new, never neither, and nothing fsck.fat -n reports
// beyond lost clusters; once every write landed, the new bytes under the
// route file's name, long name included, and no HROUTE.NEW.
#include <gtest/gtest.h>

#include "platform/pc/drives/fat/power_cuts.h"
#include "platform/pc/drives/fat/raw_volume.h"
#include "platform/pc/drives/fat/route_cut_check.h"
#include "platform/pc/drives/fat/volume_fixture.h"
#include "support/fat_tools.h"
#include "support/temp_dir.h"

namespace vorla_test::fat {
namespace {

constexpr char kLongName[] = "Route list.sys";

struct ReplaceCase {
  const char* name;
  ImageShape shape;
  bool longName;  // the route file has a long name beside HROUTE.SYS
  bool apart;     // the two entries in different sectors of the directory
};

void PrintTo(const ReplaceCase& c, std::ostream* out) {
  *out << c.name;
}

std::string Lines(const char* text, int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += std::string(text) + std::to_string(i) + "\r\n";
  return bytes;
}

class ReplaceCut : public VolumeTest, public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(ReplaceCut, EveryCutLeavesTheOldRouteFileOrTheNew) {
  const ReplaceCase& c = GetParam();
  TestImage& image = Make(c.shape);
  ASSERT_TRUE(image.MakeDirectory("/ZUL"));
  ASSERT_TRUE(image.MakeDirectory("/ZUL/SYSTEM"));
  ASSERT_TRUE(image.Put("/ZUL/OTHER.TXT", "another file\r\n"));
  // More than a cluster each, so that both chains have several links.
  const std::string original = Lines("OLD ROUTE LINE ", 120);
  const std::string result = Lines("NEW ", 90);
  ASSERT_TRUE(
      image.Put(std::string("/ZUL/SYSTEM/") + (c.longName ? kLongName : "HROUTE.SYS"), original));
  for (int i = 0; c.apart && i < 16; ++i) {
    ASSERT_TRUE(image.Put("/ZUL/SYSTEM/F" + std::to_string(i) + ".TXT", "filler\r\n"));
  }
  ASSERT_TRUE(image.Put("/ZUL/SYSTEM/HROUTE.NEW", result));
  if (c.longName) {
    std::optional<RawVolume> raw = RawVolume::Of(image.Bytes(), image.VolumeOffset());
    ASSERT_TRUE(raw);
    const auto renamed = raw->RenameShort("ROUTEL~1SYS", "HROUTE  SYS");
    ASSERT_TRUE(renamed && !renamed->parts.empty());
    WriteFile(image.Path(), raw->Image());
  }
  ASSERT_EQ(image.CheckerFindings(), std::vector<std::string>{});
  const std::string base = image.Bytes().substr(image.VolumeOffset());
  WriteFile(dir_.File("base.volume"), base);
  RouteCutCheck check;
  check.original = original;
  check.result = result;
  check.rule = RouteRule::kNeverMissing;
  if (c.longName) check.routeLongName = kLongName;
  check.others = FilesOf(dir_.File("base.volume"), dir_.File("files"));
  for (const char* name : {"ZUL/SYSTEM/HROUTE.SYS", "ZUL/SYSTEM/HROUTE.NEW"}) {
    check.others.erase(name);
  }
  check.others.erase(std::string("ZUL/SYSTEM/") + kLongName);

  Mounted mounted = MountImage(image.Path(), true);
  ASSERT_TRUE(mounted.volume);
  const auto next = Resolve(*mounted.volume, kNewPath);
  const auto route = Resolve(*mounted.volume, kRoutePath);
  ASSERT_TRUE(next.Ok() && route.Ok());
  bool replacedStays = true;
  const pc::fat::Status status =
      mounted.volume->ReplaceIn(next.value.directory, next.value.name, route.value.directory,
                                route.value.name, replacedStays);
  ASSERT_TRUE(status.Ok()) << Describe(status);
  EXPECT_FALSE(replacedStays);
  std::vector<std::string> failures;
  const CutCounts counts = ReplayCuts(base, *mounted.recording, dir_.Path(), 11, check, failures);
  EXPECT_GT(counts.checked, 3u);
  for (const std::string& failure : failures) ADD_FAILURE() << failure;
  if (!failures.empty()) std::printf("%s", DescribeRecording(*mounted.recording).c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, ReplaceCut,
    ::testing::Values(ReplaceCase{"fat12_floppy", {"fat12", 12, 1440}, false, false},
                      ReplaceCase{"fat12_entries_apart", {"fat12", 12, 1440}, false, true},
                      ReplaceCase{"fat12_long_name", {"fat12", 12, 1440}, true, false},
                      ReplaceCase{
                          "fat32_long_name_apart", {"fat32", 32, 34000, 512, 1}, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorla_test::fat
