// Power cuts while the volume deletes or renames a file with a long name
// whose parts lie in the sector or the cluster before its entry: DOS's own
// delete and rename, as the kernel asks them for any file. Every state a cut
// could leave (power_cuts.h) must be one fsck.fat -n takes without a word
// beyond lost clusters: never long-name parts that belong to no entry, never
// an entry whose long name has lost its first part.
#include <gtest/gtest.h>

#include "platform/pc/drives/fat/power_cuts.h"
#include "platform/pc/drives/fat/raw_volume.h"
#include "platform/pc/drives/fat/route_cut_check.h"
#include "platform/pc/drives/fat/volume_fixture.h"
#include "support/fat_tools.h"
#include "support/temp_dir.h"

namespace vorla_test::fat {
namespace {

constexpr char kLongName[] = "A File With A Long Name.txt";

struct LongNameCase {
  const char* name;
  ImageShape shape;  // the cluster size puts the parts in the sector or the cluster before
  bool rename;       // a rename in the directory, else a delete
};

void PrintTo(const LongNameCase& c, std::ostream* out) {
  *out << c.name;
}

class LongNameCut : public VolumeTest, public ::testing::WithParamInterface<LongNameCase> {};

TEST_P(LongNameCut, EveryCutLeavesTheDirectoryWhole) {
  const LongNameCase& c = GetParam();
  TestImage& image = Make(c.shape);
  ASSERT_TRUE(image.MakeDirectory("/D"));
  // ".", ".." and 11 files: the long name's three parts end the directory's
  // first sector, its entry starts the second.
  for (int i = 0; i < 11; ++i) {
    ASSERT_TRUE(image.Put("/D/F" + std::to_string(i) + ".TXT", "filler\r\n"));
  }
  const std::string bytes = "the file's own bytes\r\n";
  ASSERT_TRUE(image.Put(std::string("/D/") + kLongName, bytes));
  std::optional<RawVolume> raw = RawVolume::Of(image.Bytes(), image.VolumeOffset());
  ASSERT_TRUE(raw);
  const auto renamed = raw->RenameShort("AFILEW~1TXT", "LONGNAMETXT");
  ASSERT_TRUE(renamed && renamed->parts.size() == 3);
  ASSERT_NE(renamed->parts.front() / 512, renamed->entry / 512) << "a part shares its sector";
  WriteFile(image.Path(), raw->Image());
  ASSERT_EQ(image.CheckerFindings(), std::vector<std::string>{});
  const std::string base = image.Bytes().substr(image.VolumeOffset());
  WriteFile(dir_.File("base.volume"), base);
  std::map<std::string, std::string> others = FilesOf(dir_.File("base.volume"), dir_.File("files"));
  others.erase(std::string("D/") + kLongName);

  {
    Mounted mounted = MountImage(image.Path(), true);
    ASSERT_TRUE(mounted.volume);
    const auto from = Resolve(*mounted.volume, "\\D\\LONGNAME.TXT");
    const auto to = Resolve(*mounted.volume, "\\D\\SHORT.TXT");
    ASSERT_TRUE(from.Ok() && to.Ok());
    const pc::fat::Status status =
        c.rename ? mounted.volume->RenameIn(from.value.directory, from.value.name,
                                            to.value.directory, to.value.name)
                 : mounted.volume->DeleteIn(from.value.directory, from.value.name);
    ASSERT_TRUE(status.Ok()) << Describe(status);
    ASSERT_TRUE(mounted.volume->Sync().Ok());
    std::vector<std::string> failures;
    ReplayCuts(
        base, *mounted.recording, dir_.Path(), 7,
        [&](const std::string& volume, bool final) {
          std::vector<std::string> problems;
          for (const std::string& line : CheckVolumeFile(volume)) {
            if (final || !AllowedAfterACut(line)) problems.push_back("fsck.fat: " + line);
          }
          std::map<std::string, std::string> files = FilesOf(volume, dir_.File("state"));
          // The file under one of its names, or (deleted) under none.
          size_t names = 0;
          for (const char* name : {kLongName, "LONGNAME.TXT", "SHORT.TXT"}) {
            const auto found = files.find(std::string("D/") + name);
            if (found == files.end()) continue;
            ++names;
            if (found->second != bytes) problems.push_back(std::string(name) + " changed");
            files.erase(found);
          }
          if (names > 1 || (c.rename && names == 0)) {
            problems.push_back("the file has " + std::to_string(names) + " names");
          }
          if (files != others) problems.push_back("another file changed");
          return problems;
        },
        failures);
    for (const std::string& failure : failures) ADD_FAILURE() << failure;
    if (!failures.empty()) std::printf("%s", DescribeRecording(*mounted.recording).c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Places, LongNameCut,
    ::testing::Values(
        LongNameCase{"delete_parts_in_previous_sector", {"s4", 16, 16384, 512, 4}, false},
        LongNameCase{"delete_parts_in_previous_cluster", {"s1", 16, 16384, 512, 1}, false},
        LongNameCase{"rename_parts_in_previous_sector", {"s4", 16, 16384, 512, 4}, true},
        LongNameCase{"rename_parts_in_previous_cluster", {"s1", 16, 16384, 512, 1}, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorla_test::fat
