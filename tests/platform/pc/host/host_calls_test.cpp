// A new file made locked: under its name with nothing else left in the
// directory, held against every other open file from the start, and never
// over an entry that exists. Both ways of making it, the one without a name
// and the hidden one for file systems without such files, are checked here.
#include "platform/pc/host/host_calls.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "support/machine_rig.h"

namespace vorla_test::host {
namespace {

using CreateWay = int (*)(int, const std::string&, mode_t, pc::Fd&);

struct Way {
  const char* name;
  CreateWay create;
};
const Way kWays[] = {{"without a name", pc::host::CreateLockedFile},
                     {"hidden", pc::host::CreateLockedFileHidden}};

std::vector<std::string> Names(const vorla_test::TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Whether a new open file of the host could take a shared lock now.
bool OthersCanLock(const std::filesystem::path& path) {
  const pc::Fd fd(::open(path.c_str(), O_RDONLY));
  if (!fd.Valid()) return false;
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  return ::fcntl(fd.Get(), F_OFD_SETLK, &lock) == 0;
}

TEST(CreateLockedFile, AppearsUnderItsNameHeldAgainstEveryoneElse) {
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.name);
    const vorla_test::TempDir dir;
    const pc::Fd directory = pc::host::OpenDirectory(dir.Path().string());
    pc::Fd file;
    ASSERT_EQ(way.create(directory.Get(), "NEW.TXT", 0444, file), 0);
    EXPECT_EQ(Names(dir), std::vector<std::string>{"NEW.TXT"});
    EXPECT_FALSE(OthersCanLock(dir.Path() / "NEW.TXT"));
    EXPECT_EQ(pc::host::OthersHoldLock(file.Get()), 0);
    ASSERT_EQ(::write(file.Get(), "data", 4), 4);
    EXPECT_EQ(dir.Read("NEW.TXT"), "data");
    // Made read-only, and still written through its descriptor.
    EXPECT_EQ(std::filesystem::status(dir.Path() / "NEW.TXT").permissions() &
                  std::filesystem::perms::owner_write,
              std::filesystem::perms::none);
    file = pc::Fd();
    EXPECT_TRUE(OthersCanLock(dir.Path() / "NEW.TXT"));
  }
}

TEST(CreateLockedFile, NameThatExistsIsLeftAsItWasWithNothingBehind) {
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.name);
    const vorla_test::TempDir dir;
    dir.Write("NEW.TXT", "kept");
    std::filesystem::create_symlink("nowhere", dir.Path() / "LINK.TXT");
    const pc::Fd directory = pc::host::OpenDirectory(dir.Path().string());
    for (const char* name : {"NEW.TXT", "LINK.TXT"}) {
      pc::Fd file;
      EXPECT_EQ(way.create(directory.Get(), name, 0666, file), EEXIST) << name;
      EXPECT_FALSE(file.Valid());
    }
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"LINK.TXT", "NEW.TXT"}));
    EXPECT_EQ(dir.Read("NEW.TXT"), "kept");
  }
}

}  // namespace
}  // namespace vorla_test::host
