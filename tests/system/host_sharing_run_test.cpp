// Whole runs on a drive where another process holds the route file or the
// new file open with a host open-file lock: the program ends with its
// sharing error (70; 75 under DOS 2, which has no file sharing to tell) and
// neither file is changed. A route file only held for reading is read and
// copied, but not deleted: DeleteFiles ends with 75, the route file as it
// was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/pc/machine/machine.h"
#include "support/machine_rig.h"
#include "support/route_paths.h"

namespace {

using vorla_test::kNewFile;
using vorla_test::kRouteFile;

constexpr char kRoute[] = "alpha\r\nalpha\r\nbeta\r\n";
constexpr char kStale[] = "left by an earlier run\r\n";
constexpr char kCopied[] = "alpha\r\nbeta\r\n";

TEST(HostSharingRun, FileHeldByAnotherProcessEndsTheRunWithTheRouteFileAsItWas) {
  struct Case {
    const char* held;
    short lock;
    uint8_t dosMajor;
    uint8_t dosMinor;
    int exitCode;
    const char* newFile;  // what the new file holds at the end
  };
  const Case cases[] = {
      {kRouteFile, F_WRLCK, 5, 0, 70, kStale},   {kRouteFile, F_WRLCK, 2, 11, 75, kStale},
      {kNewFile, F_RDLCK, 5, 0, 70, kStale},     {kNewFile, F_WRLCK, 3, 30, 70, kStale},
      {kNewFile, F_RDLCK, 2, 11, 75, kStale},    {kRouteFile, F_RDLCK, 5, 0, 75, kCopied},
      {kRouteFile, F_RDLCK, 2, 11, 75, kCopied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.held) +
                 (c.lock == F_WRLCK ? " held for writing" : " held for reading") + ", DOS " +
                 std::to_string(c.dosMajor) + "." + std::to_string(c.dosMinor));
    vorla_test::TempDir dir;
    dir.Write(kRouteFile, kRoute);
    dir.Write(kNewFile, kStale);
    const std::string held = (dir.Path() / c.held).string();
    const int fd = ::open(held.c_str(), c.lock == F_WRLCK ? O_RDWR : O_RDONLY);
    ASSERT_GE(fd, 0);
    struct flock lock {};
    lock.l_type = c.lock;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);

    pc::MachineConfig config = vorla_test::TestConfig(dir);
    config.dosMajor = c.dosMajor;
    config.dosMinor = c.dosMinor;
    int exitCode = -1;
    {
      pc::Machine machine(config);
      exitCode = vorla_test::RunProgram(machine).exitCode;
    }
    ::close(fd);
    EXPECT_EQ(exitCode, c.exitCode);
    EXPECT_EQ(dir.Read(kRouteFile), kRoute);
    EXPECT_EQ(dir.Read(kNewFile), c.newFile);
  }
}

}  // namespace
