// Where a failure stops the program, and what the user finds afterwards: the
// route file intact (or, once it is deleted, the complete result under the
// new name), the new file, standard output and the exit code. Each failure
// really happens: missing files, read-only files, a full or write-protected
// drive, too little memory, a line too long.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "support/machine_rig.h"
#include "support/process.h"
#include "support/route_model.h"
#include "support/route_paths.h"

namespace {

using vorla_test::kNewFile;
using vorla_test::kRouteFile;
using vorla_test::ProcessResult;
using vorla_test::RunProcess;
using vorla_test::TempDir;

ProcessResult RunOn(const TempDir& dir, std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {"--drive", "C=" + dir.Path().string()};
  args.insert(args.end(), extra.begin(), extra.end());
  return RunProcess(VORLA_BINARY, args);
}

void MakeReadOnly(const TempDir& dir, const std::string& relative) {
  ASSERT_EQ(::chmod((dir.Path() / relative).c_str(), 0444), 0);
}

// A route file of n distinct lines of width bytes each (CR LF included).
std::string DistinctLines(int n, int width) {
  std::string bytes;
  for (int i = 0; i < n; ++i) {
    std::string line = "line " + std::to_string(i);
    line.resize(static_cast<size_t>(width - 2), '.');
    bytes += line + "\r\n";
  }
  return bytes;
}

TEST(StoppingPoints, MissingRouteFileOrDirectoryChangesNothing) {
  {
    TempDir dir;
    dir.Write("zul/system/other.txt", "x");
    const auto result = RunOn(dir);
    EXPECT_EQ(result.exitCode, 53);
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(dir.Exists(kNewFile));
  }
  {
    TempDir dir;
    dir.Write("zul/readme", "x");
    const auto result = RunOn(dir);
    EXPECT_EQ(result.exitCode, 76);
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(dir.Exists(kNewFile));
  }
}

TEST(StoppingPoints, NewFileThatCannotBeOpenedIsLeftAsItWas) {
  TempDir dir;
  const std::string route = "a\r\na\r\nb\r\n";
  dir.Write(kRouteFile, route);
  dir.Write(kNewFile, "old contents");
  MakeReadOnly(dir, kNewFile);
  const auto result = RunOn(dir);
  EXPECT_EQ(result.exitCode, 75);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(dir.Read(kRouteFile), route);
  EXPECT_EQ(dir.Read(kNewFile), "old contents");
}

TEST(StoppingPoints, WriteProtectedDriveStopsBeforeAnythingIsWritten) {
  TempDir dir;
  const std::string route = "a\r\na\r\nb\r\n";
  dir.Write(kRouteFile, route);
  const auto result = RunOn(dir, {"--write-protect"});
  EXPECT_EQ(result.exitCode, 70);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(dir.Read(kRouteFile), route);
  EXPECT_FALSE(dir.Exists(kNewFile));
}

TEST(StoppingPoints, DiskFullWhileCopyingKeepsTheRouteFileAndWhatReachedTheDisk) {
  TempDir dir;
  const std::string route = DistinctLines(100, 40);  // 4000 bytes of output
  dir.Write(kRouteFile, route);
  const auto result = RunOn(dir, {"--free", "1500"});
  EXPECT_EQ(result.exitCode, 61);
  EXPECT_EQ(dir.Read(kRouteFile), route);
  const std::string written = dir.Read(kNewFile);
  EXPECT_EQ(written.size(), 1500u);
  EXPECT_EQ(written, route.substr(0, written.size()));
  EXPECT_EQ(result.out, "DUPES: 0");
}

TEST(StoppingPoints, DiskFullAtTheLastWriteOutKeepsTheRouteFile) {
  TempDir dir;
  const std::string route = DistinctLines(10, 30);  // 300 bytes: all buffered until the close
  dir.Write(kRouteFile, route);
  const auto result = RunOn(dir, {"--free", "100"});
  EXPECT_EQ(result.exitCode, 61);
  EXPECT_EQ(dir.Read(kRouteFile), route);
  EXPECT_EQ(dir.Read(kNewFile), route.substr(0, 100));
}

TEST(StoppingPoints, ReadOnlyRouteFileStaysWithTheCompleteNewFileBesideIt) {
  TempDir dir;
  const std::string route = "a\r\na\r\nb\r\n";
  dir.Write(kRouteFile, route);
  MakeReadOnly(dir, kRouteFile);
  const auto result = RunOn(dir);
  EXPECT_EQ(result.exitCode, 75);
  EXPECT_EQ(dir.Read(kRouteFile), route);
  EXPECT_EQ(dir.Read(kNewFile), "a\r\nb\r\n");
  EXPECT_EQ(result.out, "DUPES: 0DUPES: 1 ");
}

TEST(StoppingPoints, LineTooLongForTheStringSpaceKeepsTheRouteFile) {
  TempDir dir;
  const std::string route = "first\r\n" + std::string(40000, 'L') + "\r\nlast\r\n";
  dir.Write(kRouteFile, route);
  const auto result = RunOn(dir);
  EXPECT_EQ(result.exitCode, 14);
  EXPECT_EQ(dir.Read(kRouteFile), route);
  EXPECT_EQ(dir.Read(kNewFile), "first\r\n");  // written out when the handler closed it
}

TEST(StoppingPoints, LittleMemoryStopsEarlyAndQuietly) {
  struct Case {
    const char* memoryKb;
    int lineWidth;
    int exitCode;
  };
  // 5 KB leave no room for the second channel's record; 6 KB hold both
  // records but not two copies of a 600-byte line.
  for (const Case& c : {Case{"5", 50, 7}, Case{"6", 600, 14}}) {
    TempDir dir;
    const std::string route = DistinctLines(20, c.lineWidth);
    dir.Write(kRouteFile, route);
    const auto result = RunOn(dir, {"--memory", c.memoryKb});
    EXPECT_EQ(result.exitCode, c.exitCode) << c.memoryKb << " KB";
    EXPECT_EQ(dir.Read(kRouteFile), route) << c.memoryKb << " KB";
  }
}

TEST(StoppingPoints, FailureInsideTheHandlerIsReportedNotTrapped) {
  TempDir dir;
  // The first line waits in the buffer; the long line fails with 14; closing
  // the new file in the handler then meets a full disk.
  const std::string route = "first line\r\n" + std::string(40000, 'L') + "\r\n";
  dir.Write(kRouteFile, route);
  const auto result = RunOn(dir, {"--free", "4"});
  EXPECT_EQ(result.exitCode, 61);
  EXPECT_EQ(dir.Read(kRouteFile), route);
  EXPECT_TRUE(std::regex_match(
      result.out, std::regex("DUPES: 0\r\nError 61 occurred in line 0 of module VORLA    at "
                             "address [0-9A-F]{4}:[0-9A-F]{4}\r\n")))
      << result.out;
}

TEST(StoppingPoints, PromptAfterAFatalReportOnATerminalWaitsForAKey) {
  TempDir dir;
  const std::string route = "first line\r\n" + std::string(40000, 'L') + "\r\n";
  dir.Write(kRouteFile, route);
  const auto result = vorla_test::RunOnTerminal(
      VORLA_BINARY, {"--drive", "C=" + dir.Path().string(), "--free", "4"}, "k",
      "Hit any key to return to system");
  EXPECT_EQ(result.exitCode, 61);
  EXPECT_NE(result.screen.find("Error 61 occurred"), std::string::npos);
  EXPECT_NE(result.screen.find("Hit any key to return to system"), std::string::npos);
  EXPECT_EQ(dir.Read(kRouteFile), route);
}

}  // namespace
