// Files shared with other processes on the host: a file the emulated DOS
// holds open keeps others out as a DOS open without sharing bits does, and a
// file someone else holds is refused as DOS with file sharing refuses it,
// with nothing changed. "Someone else" is an open file description of this
// test: host open-file locks of two descriptions conflict within one process
// as they do between two.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/dos_error_codes.h"
#include "platform/pc/kernel/dos_files_rig.h"

namespace vorla_test::kernel {
namespace {

using platform::DosError;

constexpr char kFile[] = "ROUTE.SYS";
constexpr char kText[] = "first line\r\nsecond line\r\n";

// An open file of the host holding a lock on the whole file.
class ForeignHold {
 public:
  ForeignHold(const std::string& path, short type)
      : fd_(::open(path.c_str(), type == F_WRLCK ? O_RDWR : O_RDONLY)) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    EXPECT_EQ(::fcntl(fd_, F_OFD_SETLK, &lock), 0) << path;
  }
  ForeignHold(const ForeignHold&) = delete;
  ForeignHold& operator=(const ForeignHold&) = delete;
  ~ForeignHold() { ::close(fd_); }

 private:
  int fd_;
};

// Whether a new open file of the host could lock the whole file now.
bool OthersCanLock(const std::string& path, short type) {
  const int fd = ::open(path.c_str(), type == F_WRLCK ? O_RDWR : O_RDONLY);
  if (fd < 0) return false;
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  const bool locked = ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
  ::close(fd);
  return locked;
}

// The access modes (O_RDONLY, O_RDWR) of the descriptors this process holds
// on path.
std::set<int> HostAccessModes(const std::string& path) {
  char wanted[PATH_MAX];
  std::set<int> modes;
  if (::realpath(path.c_str(), wanted) == nullptr) return modes;
  DIR* fds = ::opendir("/proc/self/fd");
  if (fds == nullptr) return modes;
  while (const dirent* item = ::readdir(fds)) {
    const std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    char target[PATH_MAX];
    const ssize_t length =
        ::readlink(("/proc/self/fd/" + name).c_str(), target, sizeof(target) - 1);
    if (length < 0 || std::string(target, static_cast<size_t>(length)) != wanted) continue;
    std::ifstream info("/proc/self/fdinfo/" + name);
    for (std::string field; info >> field;) {
      if (field != "flags:") continue;
      std::string octal;
      info >> octal;
      modes.insert(static_cast<int>(std::stoul(octal, nullptr, 8)) & O_ACCMODE);
      break;
    }
  }
  ::closedir(fds);
  return modes;
}

class HostSharingTest : public DosFilesTest {
 protected:
  HostSharingTest() { dir_.Write(kFile, kText); }
  std::string HostPath() const { return (dir_.Path() / kFile).string(); }
};

TEST_F(HostSharingTest, FileHeldElsewhereIsRefusedAsASharingViolationAndLeftAsItWas) {
  struct Case {
    short held;  // the lock someone else holds
    const char* call;
    bool refused;
  };
  const Case cases[] = {
      {F_WRLCK, "open for reading", true},  {F_WRLCK, "open for writing", true},
      {F_WRLCK, "open for both", true},     {F_WRLCK, "create", true},
      {F_RDLCK, "open for reading", false}, {F_RDLCK, "open for writing", true},
      {F_RDLCK, "open for both", true},     {F_RDLCK, "create", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.held == F_WRLCK ? "held for writing, " : "held for reading, ") +
                 c.call);
    const ForeignHold hold(HostPath(), c.held);
    const std::string call = c.call;
    platform::DosAnswer answer{};
    if (call == "create") {
      answer = platform::dos::Create(kFile, 0);
    } else {
      answer = platform::dos::Open(kFile, call == "open for reading"   ? 0
                                          : call == "open for writing" ? 1
                                                                       : 2);
    }
    if (c.refused) {
      EXPECT_EQ(Show(answer), "carry 5");
      EXPECT_EQ(platform::dos::GetExtendedError().code, Code(DosError::kSharingViolation));
    } else {
      ASSERT_FALSE(answer.carry);
      EXPECT_EQ(ReadText(answer.ax), kText);
      MustClose(answer.ax);
    }
    EXPECT_EQ(M().files.OpenProgramHandles(), 0);
    EXPECT_EQ(dir_.Read(kFile), kText);
  }
}

TEST_F(HostSharingTest, FileHeldElsewhereIsNeitherDeletedNorRenamed) {
  // The program's own handles never stand in the way; someone else's lock
  // of either kind does, over a handle of the program's as well.
  struct Case {
    short held;     // the lock someone else holds, or F_UNLCK for none
    int ownAccess;  // the access of a handle the program holds open, or -1
    bool rename;
    bool refused;
  };
  const Case cases[] = {
      {F_RDLCK, -1, false, true}, {F_RDLCK, -1, true, true},   {F_WRLCK, -1, false, true},
      {F_WRLCK, -1, true, true},  {F_RDLCK, 0, false, true},   {F_RDLCK, 0, true, true},
      {F_UNLCK, 0, false, false}, {F_UNLCK, 0, true, false},   {F_UNLCK, 2, false, false},
      {F_UNLCK, 2, true, false},  {F_UNLCK, -1, false, false}, {F_UNLCK, -1, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rename ? "rename" : "delete") + ", held elsewhere " +
                 (c.held == F_WRLCK   ? "for writing"
                  : c.held == F_RDLCK ? "for reading"
                                      : "not at all") +
                 ", own handle " + std::to_string(c.ownAccess));
    dir_.Write(kFile, kText);
    const uint16_t own = c.ownAccess >= 0 ? MustOpen(kFile, static_cast<uint8_t>(c.ownAccess)) : 0;
    {
      std::optional<ForeignHold> hold;
      if (c.held != F_UNLCK) hold.emplace(HostPath(), c.held);
      const platform::DosAnswer answer =
          c.rename ? platform::dos::Rename(kFile, "RENAMED.SYS") : platform::dos::Delete(kFile);
      if (c.refused) {
        EXPECT_EQ(Show(answer), "carry 5");
        EXPECT_EQ(platform::dos::GetExtendedError().code, Code(DosError::kSharingViolation));
        EXPECT_EQ(HostNames(), std::vector<std::string>{kFile});
        EXPECT_EQ(dir_.Read(kFile), kText);
      } else {
        EXPECT_FALSE(answer.carry) << answer.ax;
        // A delete leaves the host file until the process ends.
        EXPECT_EQ(HostNames(), std::vector<std::string>{c.rename ? "RENAMED.SYS" : kFile});
      }
    }
    if (c.ownAccess >= 0) {
      // The handle still reads the file, whatever became of its name.
      EXPECT_EQ(ReadText(own), kText);
      MustClose(own);
    }
    if (c.rename && !c.refused) std::filesystem::remove(dir_.Path() / "RENAMED.SYS");
    if (!c.rename && !c.refused) {
      M().files.CloseAllAtExit();
      EXPECT_EQ(HostNames(), std::vector<std::string>{});
    }
  }
}

TEST_F(HostSharingTest, OpenFileKeepsOthersOutUntilItIsClosed) {
  // For reading: held read-only on the host, others may read but not write.
  const uint16_t reader = MustOpen(kFile, 0);
  EXPECT_EQ(HostAccessModes(HostPath()), std::set<int>{O_RDONLY});
  EXPECT_TRUE(OthersCanLock(HostPath(), F_RDLCK));
  EXPECT_FALSE(OthersCanLock(HostPath(), F_WRLCK));
  MustClose(reader);
  EXPECT_TRUE(OthersCanLock(HostPath(), F_WRLCK));

  // For writing, or created: nobody else.
  for (const bool create : {false, true}) {
    SCOPED_TRACE(create ? "created" : "opened for writing");
    const uint16_t writer = create ? MustCreate("NEW.TXT") : MustOpen(kFile, 1);
    const std::string path = create ? (dir_.Path() / "NEW.TXT").string() : HostPath();
    EXPECT_FALSE(OthersCanLock(path, F_RDLCK));
    MustClose(writer);
    EXPECT_TRUE(OthersCanLock(path, F_WRLCK));
  }
}

TEST_F(HostSharingTest, WriterOnAFileHeldForReadingTakesItOverForEveryHandle) {
  const uint16_t reader = MustOpen(kFile, 0);
  EXPECT_EQ(ReadText(reader, 6), "first ");
  const uint16_t writer = MustOpen(kFile, 1);
  EXPECT_EQ(HostAccessModes(HostPath()), std::set<int>{O_RDWR});
  EXPECT_FALSE(OthersCanLock(HostPath(), F_RDLCK));
  WriteText(writer, "FIRST");
  // The reader goes on where it was, on the file the writer changed.
  EXPECT_EQ(ReadText(reader, 4), "line");
  ASSERT_FALSE(platform::dos::MoveFilePointer(reader, 0, 0).carry);
  EXPECT_EQ(ReadText(reader, 10), "FIRST line");
  MustClose(writer);
  MustClose(reader);
  EXPECT_EQ(dir_.Read(kFile), std::string("FIRST line\r\nsecond line\r\n"));
  EXPECT_TRUE(OthersCanLock(HostPath(), F_WRLCK));
}

TEST_F(HostSharingTest, WriterRefusedOnAFileHeldForReadingLeavesTheReaderAsItWas) {
  const uint16_t reader = MustOpen(kFile, 0);
  {
    const ForeignHold other(HostPath(), F_RDLCK);
    for (const bool create : {false, true}) {
      SCOPED_TRACE(create ? "create" : "open for writing");
      EXPECT_EQ(Show(create ? platform::dos::Create(kFile, 0) : platform::dos::Open(kFile, 2)),
                "carry 5");
      EXPECT_EQ(platform::dos::GetExtendedError().code, Code(DosError::kSharingViolation));
    }
    // Still held for reading only, and still keeping writers out.
    EXPECT_EQ(HostAccessModes(HostPath()), std::set<int>{O_RDONLY});
    EXPECT_EQ(ReadText(reader), kText);
  }
  EXPECT_FALSE(OthersCanLock(HostPath(), F_WRLCK));
  MustClose(reader);
  EXPECT_EQ(dir_.Read(kFile), kText);
}

}  // namespace
}  // namespace vorla_test::kernel
