// Symbolic links below a drive's root: followed to a file or directory
// inside the root's tree, refused (ELOOP, and invisible to DOS) when they
// lead out of it, directly, through a chain or through "..", and judged
// against the innermost root when drives nest; and a DOS path walked down
// through directories and links.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/pc/drives/directory_listing.h"
#include "platform/pc/drives/directory_names.h"
#include "platform/pc/host/host_calls.h"
#include "support/machine_rig.h"

namespace vorla_test::host {
namespace {

namespace fs = std::filesystem;

TEST(HostLinks, FollowedOnlyInsideTheDrive) {
  const vorla_test::TempDir dir;
  dir.Write("drive/real.txt", "inside");
  dir.Write("drive/inner/deep.txt", "deep");
  dir.Write("outside.txt", "outside");
  const fs::path drive = dir.Path() / "drive";
  fs::create_symlink("real.txt", drive / "same.txt");
  fs::create_symlink("same.txt", drive / "chain.txt");
  fs::create_symlink("inner/deep.txt", drive / "down.txt");
  fs::create_symlink("../outside.txt", drive / "up.txt");
  fs::create_symlink(dir.Path() / "outside.txt", drive / "abs.txt");
  fs::create_symlink("missing.txt", drive / "gone.txt");
  fs::create_symlink("../real.txt", drive / "inner" / "back.txt");
  const pc::Fd root = pc::host::OpenDirectory(drive.string());
  const pc::Fd inner = pc::host::OpenDirectoryBelow(root.Get(), "inner");
  const struct {
    int directory;
    const char* name;
    int answer;
  } cases[] = {
      {root.Get(), "same.txt", 0},    {root.Get(), "chain.txt", 0},
      {root.Get(), "down.txt", 0},    {root.Get(), "up.txt", ELOOP},
      {root.Get(), "abs.txt", ELOOP}, {root.Get(), "gone.txt", ENOENT},
      {inner.Get(), "back.txt", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pc::Fd file;
    bool writable = false;
    EXPECT_EQ(pc::host::OpenFile(c.directory, c.name, file, writable), c.answer);
    EXPECT_EQ(file.Valid(), c.answer == 0);
    EXPECT_EQ(pc::host::OpenFileForReading(c.directory, c.name, file), c.answer);
  }
  // DOS sees the links that lead inside, as the files they lead to.
  std::vector<std::string> seen;
  for (const pc::drives::HostEntry& entry : pc::drives::ListDirectory(root.Get())) {
    seen.push_back(entry.hostName + (entry.throughLink ? "@" : ""));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"chain.txt@", "down.txt@", "inner", "real.txt",
                                            "same.txt@"}));

  // A drive at the inner directory: the link back to its parent leads out
  // of that drive.
  const pc::Fd innerRoot = pc::host::OpenDirectory((drive / "inner").string());
  pc::Fd file;
  EXPECT_EQ(pc::host::OpenFileForReading(innerRoot.Get(), "back.txt", file), ELOOP);
}

// A DOS path walked down from the root: each directory on the way found by
// its DOS name in any letter case, through a link only to a directory
// inside the drive, and never when two host entries give its name or when
// what stands there is no directory; an entry DOS cannot see (a pipe) does
// not hide a directory that gives the same name.
TEST(HostLinks, WalkReachesOnlyDirectoriesInsideUnderOneName) {
  const vorla_test::TempDir dir;
  dir.Write("drive/zul/system/hroute.sys", "");
  dir.Write("drive/twice/a/x.txt", "");
  dir.Write("drive/TWICE/x.txt", "");
  dir.Write("drive/file.txt", "");
  dir.Write("outside/x.txt", "");
  const fs::path drive = dir.Path() / "drive";
  fs::create_directory_symlink("zul/system", drive / "sys");
  fs::create_directory_symlink("../outside", drive / "out");
  ASSERT_EQ(::mkfifo((drive / "ZUL").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((drive / "zul" / "System").c_str(), 0600), 0);
  const pc::Fd root = pc::host::OpenDirectory(drive.string());
  const auto walk = [&root, &drive](const std::vector<const char*>& names) {
    std::vector<pc::dos::DosName> path;
    path.reserve(names.size());
    for (const char* name : names) path.push_back(*pc::drives::DosNameOfHostEntry(name));
    return pc::drives::OpenHostDirectory(root.Get(), drive.string(), path);
  };
  const struct {
    std::vector<const char*> path;
    const char* reached;  // the host path below the drive, or nullptr
  } cases[] = {
      {{}, ""},
      {{"ZUL", "SYSTEM"}, "/zul/system"},
      {{"SYS"}, "/sys"},
      {{"TWICE"}, nullptr},
      {{"TWICE", "A"}, nullptr},
      {{"FILE.TXT"}, nullptr},
      {{"OUT"}, nullptr},
      {{"ZUL", "NONE"}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.empty() ? "root" : c.path.back());
    const pc::drives::HostDirectory reached = walk(c.path);
    EXPECT_EQ(reached.found, c.reached != nullptr);
    if (c.reached == nullptr) continue;
    EXPECT_TRUE(reached.fd.Valid());
    EXPECT_EQ(reached.hostPath, drive.string() + c.reached);
  }
  // The listing of the directory reached is the directory's own.
  const pc::drives::HostDirectory system = walk({"SYS"});
  const std::vector<pc::drives::HostEntry> entries = pc::drives::ListDirectory(system.fd.Get());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries.front().hostName, "hroute.sys");
}

}  // namespace
}  // namespace vorla_test::host
