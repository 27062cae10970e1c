// The background write-back of large files: what the program reads back
// and what the host file holds stay exact, and a failure the background
// sync met still reaches the sync at close.
#include "platform/pc/host/host_background.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/pc/host/fd.h"
#include "platform/pc/kernel/dos_files_rig.h"

namespace vorla_test::host {
namespace {

using kernel::DosFilesTest;

// Bytes that differ from block to block, so that a block out of place shows.
std::string Block(uint32_t index, uint16_t size) {
  std::string block(size, '\0');
  for (uint16_t i = 0; i < size; ++i) block[i] = static_cast<char>((index * 131 + i * 7) & 0xFF);
  return block;
}

TEST_F(DosFilesTest, LargeFileWrittenBehindTheProgramStaysExact) {
  constexpr uint16_t kBlock = 32768;
  constexpr uint32_t kBlocks = pc::HostBackground::kSyncBytes * 3 / kBlock + 1;
  const uint16_t handle = MustCreate("\\BIG.DAT");
  std::string expected;
  for (uint32_t i = 0; i < kBlocks; ++i) {
    const std::string block = Block(i, kBlock);
    ASSERT_EQ(WriteText(handle, block), kBlock);
    expected += block;
    if (i == kBlocks / 2) {
      // Reading back in the middle of the writing sees what was written.
      ASSERT_FALSE(platform::dos::MoveFilePointer(handle, 0, kBlock).carry);
      EXPECT_EQ(ReadText(handle, 512), expected.substr(kBlock, 512));
      ASSERT_FALSE(platform::dos::MoveFilePointer(handle, 2, 0).carry);
    }
  }
  EXPECT_FALSE(platform::dos::Close(handle).carry);
  EXPECT_EQ(dir_.Read("BIG.DAT"), expected);
}

TEST_F(DosFilesTest, LargeFileReadBehindTheProgramStaysExact) {
  constexpr uint16_t kBlock = 32768;
  constexpr uint32_t kBlocks = pc::HostBackground::kSyncBytes * 2 / kBlock;
  std::string expected;
  for (uint32_t i = 0; i < kBlocks; ++i) expected += Block(i, kBlock);
  dir_.Write("BIG.DAT", expected);
  const uint16_t handle = MustOpen("\\BIG.DAT", 0);
  // Read through once, then again from the start: the pages dropped behind
  // the first reading come back from the disk.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    std::string read;
    for (std::string piece; !(piece = ReadText(handle, kBlock)).empty();) read += piece;
    EXPECT_EQ(read.size(), expected.size());
    EXPECT_TRUE(read == expected);
    ASSERT_FALSE(platform::dos::MoveFilePointer(handle, 0, 0).carry);
  }
  EXPECT_FALSE(platform::dos::Close(handle).carry);
}

TEST(HostBackgroundTest, FailureOfTheBackgroundSyncReachesTheNextSettle) {
  int ends[2] = {-1, -1};
  ASSERT_EQ(::pipe(ends), 0);
  // A pipe cannot be synced: the background sync fails with EINVAL.
  std::unique_ptr<pc::HostBackground> background = pc::HostBackground::Start(ends[1]);
  ASSERT_NE(background, nullptr);
  background->Written(pc::HostBackground::kSyncBytes);
  EXPECT_EQ(background->Settle(), EINVAL);
  EXPECT_EQ(background->Settle(), 0) << "a failure is told once";
  background.reset();
  ::close(ends[0]);
  ::close(ends[1]);
}

TEST(HostBackgroundTest, OnlyPagesWrittenBackAreDropped) {
  // On a disk's file system, which keeps dirty pages (the tests' own
  // directories are often in memory).
  std::string path = (std::filesystem::temp_directory_path() / "vorla-pages-XXXXXX").string();
  const pc::Fd fd(::mkostemp(path.data(), O_CLOEXEC));
  ASSERT_TRUE(fd.Valid());
  ::unlink(path.c_str());
  const std::string bytes = Block(1, 32768);
  ASSERT_EQ(::write(fd.Get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  const std::optional<uint64_t> dirty = pc::HostBackground::DirtyPages(fd.Get(), 0, bytes.size());
  if (!dirty) {
    // Without the count the pages are never dropped, dirty or not.
    EXPECT_FALSE(pc::HostBackground::DropCleanPages(fd.Get(), 0, bytes.size()));
    GTEST_SKIP() << "the host does not count a file's dirty pages";
  }
  if (*dirty == 0) GTEST_SKIP() << "this file system keeps no dirty pages";
  // Dropping dirty pages would have the host write them out first.
  const bool dropped = pc::HostBackground::DropCleanPages(fd.Get(), 0, bytes.size());
  if (pc::HostBackground::DirtyPages(fd.Get(), 0, bytes.size()) != dirty) {
    GTEST_SKIP() << "the host wrote the pages back on its own meanwhile";
  }
  EXPECT_FALSE(dropped);
  ASSERT_EQ(::fdatasync(fd.Get()), 0);
  EXPECT_TRUE(pc::HostBackground::DropCleanPages(fd.Get(), 0, bytes.size()));
  std::string read(bytes.size(), '\0');
  ASSERT_EQ(::pread(fd.Get(), read.data(), read.size(), 0), static_cast<ssize_t>(read.size()));
  EXPECT_TRUE(read == bytes);
}

}  // namespace
}  // namespace vorla_test::host
