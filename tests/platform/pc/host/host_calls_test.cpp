// A new file made locked: under its name with nothing else left in the
// directory, held against every other open file from the start, and never
// over an entry that exists. Both ways of making it, the one without a name
// and the hidden one for file systems without such files, are checked here;
// and a directory's listing.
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

// The listing is read from the directory's start each time, on the
// descriptor the caller holds: a directory far larger than one read of the
// host comes whole, a second listing on the same descriptor sees the
// entries as they are then, and a descriptor that only names the directory
// (which cannot be read) is listed as well.
TEST(ListNames, EveryEntryAsItIsNowOnTheSameDescriptor) {
  const vorla_test::TempDir dir;
  std::vector<std::string> made;
  for (int i = 0; i < 400; ++i) {
    made.push_back("a-name-long-enough-to-fill-the-reads-" + std::to_string(i) + ".TXT");
    dir.Write(made.back(), "");
  }
  std::sort(made.begin(), made.end());
  const auto sorted = [](std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
  };
  const pc::Fd directory = pc::host::OpenDirectory(dir.Path().string());
  EXPECT_EQ(sorted(pc::host::ListNames(directory.Get())), made);
  std::filesystem::remove(dir.Path() / made.front());
  dir.Write("NEW.TXT", "");
  made.erase(made.begin());
  made.push_back("NEW.TXT");
  std::sort(made.begin(), made.end());
  EXPECT_EQ(sorted(pc::host::ListNames(directory.Get())), made);
  const pc::Fd pathOnly(::open(dir.Path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(pathOnly.Valid());
  EXPECT_EQ(sorted(pc::host::ListNames(pathOnly.Get())), made);
}

}  // namespace
}  // namespace vorla_test::host
