// One directory of a directory drive, as the kernel holds it for a call:
// every listing, find and create through it reads the host directory as it
// is at that moment, the first read of the descriptor the walk opened as
// much as every later one.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/pc/drives/directory_drive.h"
#include "platform/pc/drives/directory_names.h"
#include "support/machine_rig.h"

namespace vorla_test::host {
namespace {

pc::dos::DosName Dos(const char* name) {
  return *pc::drives::DosNameOfHostEntry(name);
}

std::vector<std::string> Listed(pc::drives::Directory& directory) {
  std::vector<std::string> names;
  for (const pc::drives::DirectoryEntry& entry : directory.List()) {
    names.push_back(entry.name.Text());
  }
  return names;
}

TEST(DirectoryReads, EachSeesTheDirectoryAsItIsThen) {
  const vorla_test::TempDir dir;
  dir.Write("drive/zul/system/hroute.sys", "line\r\n");
  pc::drives::DirectoryDrive drive((dir.Path() / "drive").string(), std::nullopt, false, nullptr);
  pc::drives::DirectoryAnswer opened = drive.OpenDirectory({Dos("ZUL"), Dos("SYSTEM")});
  ASSERT_TRUE(opened.status.Ok());
  pc::drives::Directory& system = *opened.directory;

  EXPECT_TRUE(system.Find(Dos("HROUTE.SYS")).has_value());
  EXPECT_FALSE(system.Find(Dos("HROUTE.NEW")).has_value());
  dir.Write("drive/zul/system/other.txt", "");
  EXPECT_EQ(Listed(system), (std::vector<std::string>{"HROUTE.SYS", "OTHER.TXT"}));
  // A new file takes the letter case its directory's entries are written
  // in, which only a listing of the whole directory tells.
  pc::drives::OpenAnswer made = system.Create(Dos("HROUTE.NEW"), 0);
  ASSERT_TRUE(made.status.Ok());
  EXPECT_TRUE(dir.Exists("drive/zul/system/hroute.new"));
  EXPECT_EQ(Listed(system), (std::vector<std::string>{"HROUTE.NEW", "HROUTE.SYS", "OTHER.TXT"}));
  drive.ProgramEnded();
}

}  // namespace
}  // namespace vorla_test::host
