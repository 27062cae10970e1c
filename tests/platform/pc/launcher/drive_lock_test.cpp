// The drives' locks: who holds a lock as /proc/locks tells it, and the
// locks themselves on real directories and files of this host.
#include "platform/pc/launcher/drive_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using pc::DriveLocks;

struct HolderCase {
  const char* name;
  dev_t device;
  ino_t inode;
  pid_t holder;
};

TEST(DriveLock, HolderIsTheFlockOnTheSameDeviceAndInode) {
  const std::string locks =
      "1: POSIX  ADVISORY  WRITE 300 fe:01:77 0 EOF\n"
      "2: FLOCK  ADVISORY  WRITE 400 fe:01:78 0 EOF\n"
      "3: FLOCK  ADVISORY  WRITE 500 103:05:77 0 EOF\n"
      "4: FLOCK  ADVISORY  WRITE 600 fe:01:77 0 EOF\n"
      "4: -> FLOCK  ADVISORY  WRITE 700 fe:01:77 0 EOF\n"
      "5: -> FLOCK  ADVISORY  WRITE 800 08:02:99 0 EOF\n"
      "6: FLOCK  ADVISORY  WRITE -1 08:03:99 0 EOF\n"
      "7: OFDLCK ADVISORY  READ  -1 08:04:99 0 EOF\n"
      "garbage\n";
  const HolderCase cases[] = {
      {"the holder, past a POSIX lock and another inode", makedev(0xfe, 1), 77, 600},
      // The device numbers are hexadecimal: 103 is major 259.
      {"a major number above 255", makedev(259, 5), 77, 500},
      {"a waiter holds nothing", makedev(8, 2), 99, 0},
      {"a holder in a PID namespace we cannot see", makedev(8, 3), 99, 0},
      {"not a flock", makedev(8, 4), 99, 0},
      {"no lock at all", makedev(8, 1), 12, 0},
  };
  for (const HolderCase& c : cases) {
    EXPECT_EQ(pc::FindFlockHolder(locks, c.device, c.inode), c.holder) << c.name;
  }
}

class DriveLockOnHost : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/drive-lock-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    root_ = name;
    fs::create_directory(root_ / "x");
    fs::create_directory(root_ / "y");
    std::ofstream(root_ / "image.img") << "disk";
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path Path(const char* name) const { return root_ / name; }

  // Whether another open of path could take the lock now.
  static bool IsFree(const fs::path& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool free = ::flock(descriptor, LOCK_EX | LOCK_NB) == 0;
    ::close(descriptor);
    return free;
  }

  // Waits until /proc/locks shows a flock waiting for path's lock, at most
  // a minute; whether one was seen.
  static bool SomeoneWaitsFor(const fs::path& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    char id[64];
    std::snprintf(id, sizeof id, " %02x:%02x:%lu ", major(status.st_dev), minor(status.st_dev),
                  static_cast<unsigned long>(status.st_ino));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream locks("/proc/locks");
      for (std::string line; std::getline(locks, line);) {
        if (line.find("-> FLOCK") != std::string::npos && line.find(id) != std::string::npos) {
          return true;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  static ino_t Inode(const fs::path& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_ino;
  }

  fs::path root_;
  std::string refusal_;
  std::vector<std::string> warnings_;
};

TEST_F(DriveLockOnHost, ASecondHolderIsRefusedWithTheDrivePathAndProcess) {
  DriveLocks first;
  ASSERT_TRUE(first.Acquire({{'C', Path("x")}}, false, refusal_, warnings_));
  DriveLocks second;
  EXPECT_FALSE(second.Acquire({{'D', Path("x")}}, false, refusal_, warnings_));
  EXPECT_EQ(refusal_.rfind("drive D: (" + Path("x").string() + ") is in use by process " +
                               std::to_string(::getpid()) + " (",
                           0),
            0u)
      << refusal_;
  EXPECT_NE(refusal_.find("; --wait waits for it"), std::string::npos) << refusal_;
  EXPECT_TRUE(warnings_.empty());
  first.Release();
  EXPECT_TRUE(second.Acquire({{'D', Path("x")}}, false, refusal_, warnings_));
}

TEST_F(DriveLockOnHost, OneDirectoryAsTwoDrivesIsLockedOnce) {
  DriveLocks locks;
  EXPECT_TRUE(
      locks.Acquire({{'C', Path("x")}, {'D', root_ / "x" / "."}}, false, refusal_, warnings_));
  EXPECT_TRUE(warnings_.empty());
  EXPECT_FALSE(IsFree(Path("x")));
}

TEST_F(DriveLockOnHost, AnImageFileIsLockedLikeADirectory) {
  DriveLocks locks;
  EXPECT_TRUE(locks.Acquire({{'C', Path("image.img")}}, false, refusal_, warnings_));
  EXPECT_FALSE(IsFree(Path("image.img")));
  locks.Release();
  EXPECT_TRUE(IsFree(Path("image.img")));
}

TEST_F(DriveLockOnHost, ARefusalGivesBackTheDrivesAlreadyLocked) {
  // The drive locked first is the one with the lower inode number; the
  // other is held elsewhere.
  const bool xFirst = Inode(Path("x")) < Inode(Path("y"));
  const fs::path lockedFirst = Path(xFirst ? "x" : "y");
  DriveLocks other;
  ASSERT_TRUE(other.Acquire({{'Z', Path(xFirst ? "y" : "x")}}, false, refusal_, warnings_));
  DriveLocks locks;
  EXPECT_FALSE(locks.Acquire({{'C', Path("x")}, {'D', Path("y")}}, false, refusal_, warnings_));
  EXPECT_TRUE(IsFree(lockedFirst));
}

TEST_F(DriveLockOnHost, WaitingTakesTheDrivesInInodeOrderWhateverTheLetters) {
  const bool xFirst = Inode(Path("x")) < Inode(Path("y"));
  const fs::path lower = Path(xFirst ? "x" : "y");
  const fs::path higher = Path(xFirst ? "y" : "x");
  DriveLocks holder;
  ASSERT_TRUE(holder.Acquire({{'C', lower}}, false, refusal_, warnings_));
  std::atomic<bool> done = false;
  DriveLocks waiter;
  std::thread waiting([&] {
    std::string refusal;
    std::vector<std::string> warnings;
    // The higher one given first: still the lower one is waited for first,
    // so the higher one stays free for whoever holds the lower.
    EXPECT_TRUE(waiter.Acquire({{'C', higher}, {'D', lower}}, true, refusal, warnings));
    done = true;
  });
  EXPECT_TRUE(SomeoneWaitsFor(lower));
  EXPECT_FALSE(done);
  EXPECT_TRUE(IsFree(higher));
  holder.Release();
  waiting.join();
  EXPECT_TRUE(done);
  EXPECT_FALSE(IsFree(lower));
  EXPECT_FALSE(IsFree(higher));
}

// --wait=SECONDS: told once what it waits for; a drive still held when
// the time is out is refused saying so, one given back in time is taken.
TEST_F(DriveLockOnHost, ABoundedWaitTellsWhatItWaitsForAndEnds) {
  DriveLocks holder;
  ASSERT_TRUE(holder.Acquire({{'C', Path("x")}}, false, refusal_, warnings_));
  std::vector<std::string> told;
  const auto waiting = [&told](const std::string& line) { told.push_back(line); };
  DriveLocks waiter;
  EXPECT_FALSE(waiter.Acquire({{'C', Path("x")}, {'D', Path("x") / "."}}, true, refusal_, warnings_,
                              1, waiting));
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].rfind("waiting for drive C: (" + Path("x").string() + "), in use by process " +
                              std::to_string(::getpid()) + " (",
                          0),
            0u)
      << told[0];
  EXPECT_NE(told[0].find(", for at most 1 seconds"), std::string::npos) << told[0];
  EXPECT_EQ(refusal_, "drive C: (" + Path("x").string() + ") is still in use by process " +
                          std::to_string(::getpid()) + " (launcher_tests) at the end of --wait=1");

  std::thread release([&holder] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    holder.Release();
  });
  told.clear();
  EXPECT_TRUE(waiter.Acquire({{'C', Path("x")}}, true, refusal_, warnings_, 60, waiting));
  release.join();
  EXPECT_EQ(told.size(), 1u);
  EXPECT_FALSE(IsFree(Path("x")));
}

TEST_F(DriveLockOnHost, APathThatCannotBeOpenedIsWarnedAboutAndLeftUnlocked) {
  DriveLocks locks;
  EXPECT_TRUE(
      locks.Acquire({{'C', Path("missing")}, {'D', Path("x")}}, false, refusal_, warnings_));
  ASSERT_EQ(warnings_.size(), 1u);
  EXPECT_EQ(warnings_[0], "drive C: (" + Path("missing").string() +
                              ") cannot be locked against other runs (No such file or "
                              "directory); running without its lock");
  EXPECT_FALSE(IsFree(Path("x")));
}

}  // namespace
