// Volume labels through find first and find next on a FAT image: a search
// for the label bit alone shows the label and nothing else, and every other
// search leaves it out, as it does a drive's files for the label search.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/dos_file.h"
#include "platform/find_record.h"
#include "platform/pc/machine/machine.h"
#include "support/fat_tools.h"
#include "support/machine_rig.h"

namespace vorla_test::kernel {
namespace {

TEST(FindLabels, OnlyASearchForLabelsAloneShowsThem) {
  if (!vorla_test::ToolsPresent()) GTEST_SKIP() << "mkfs.fat, fsck.fat or mtools missing";
  vorla_test::TempDir dir;
  vorla_test::TempDir imageDir;
  std::optional<vorla_test::TestImage> image =
      vorla_test::TestImage::Make(vorla_test::ImageShape{"fat12"}, imageDir.Path().string());
  ASSERT_TRUE(image);
  ASSERT_TRUE(image->Label("ROUTES"));
  ASSERT_TRUE(image->Put("/HROUTE.SYS", "a\r\n"));
  ASSERT_TRUE(image->MakeDirectory("/ZUL"));
  pc::MachineConfig config = vorla_test::TestConfig(dir);
  config.drives.front().hostPath = image->Path();
  config.drives.front().kind = pc::DriveKind::kImage;
  pc::Machine machine(std::move(config));
  pc::CurrentMachine current(machine);

  platform::FindRecord record{};
  platform::dos::SetDiskTransferArea(reinterpret_cast<uint8_t*>(&record));
  const auto found = [&](uint16_t attributes) {
    std::vector<std::string> names;
    platform::DosAnswer answer = platform::dos::FindFirst("\\*.*", attributes);
    for (; !answer.carry; answer = platform::dos::FindNext()) names.push_back(record.name);
    names.push_back("error " + std::to_string(answer.ax));
    return names;
  };
  using Names = std::vector<std::string>;
  EXPECT_EQ(found(0x08), (Names{"ROUTES", "error 18"}));
  EXPECT_EQ(found(0x00), (Names{"HROUTE.SYS", "error 18"}));
  EXPECT_EQ(found(0x18), (Names{"HROUTE.SYS", "ZUL", "error 18"}));
  EXPECT_EQ(found(0x3F), (Names{"HROUTE.SYS", "ZUL", "error 18"}));
}

}  // namespace
}  // namespace vorla_test::kernel
