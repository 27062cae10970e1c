// Symbolic links below a drive's root: followed to a file or directory
// inside the root's tree, refused (ELOOP, and invisible to DOS) when they
// lead out of it, directly, through a chain or through "..", and judged
// against the innermost root when drives nest.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/pc/drives/directory_listing.h"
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

}  // namespace
}  // namespace vorla_test::host
