// The whole program as a user runs it: the built vorla on a real directory,
// standard output redirected, checking the files, what standard output
// received and the exit code.
#include <gtest/gtest.h>

#include <string>

#include "support/machine_rig.h"
#include "support/process.h"
#include "support/route_model.h"
#include "support/route_paths.h"

namespace {

using namespace std::string_literals;
using vorla_test::kNewFile;
using vorla_test::kRouteFile;
using vorla_test::RunProcess;
using vorla_test::TempDir;

struct PassCase {
  const char* name;
  std::string route;
  std::string expected;  // the route file afterwards
  uint64_t dropped;
  // The launcher's notice on standard error ({} the route file's host path).
  std::string notice = "";
};

std::string CrLf(std::initializer_list<const char*> lines) {
  std::string bytes;
  for (const char* line : lines) bytes += std::string(line) + "\r\n";
  return bytes;
}

class PassTest : public ::testing::TestWithParam<PassCase> {};

TEST_P(PassTest, ReplacesTheRouteFileAndShowsTheCount) {
  const PassCase& c = GetParam();
  TempDir dir;
  dir.Write(kRouteFile, c.route);
  const auto result = RunProcess(VORLA_BINARY, {"--drive", "C=" + dir.Path().string()});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(dir.Read(kRouteFile), c.expected);
  EXPECT_FALSE(dir.Exists(kNewFile));
  EXPECT_EQ(result.out, vorla_test::ModelRedirectedOutput(c.dropped));
  std::string notice = c.notice;
  if (const size_t at = notice.find("{}"); at != std::string::npos) {
    notice.replace(at, 2, (dir.Path() / kRouteFile).string());
  }
  EXPECT_EQ(result.err, notice);
}

INSTANTIATE_TEST_SUITE_P(
    Files, PassTest,
    ::testing::Values(
        PassCase{"RoadOfOneRun", CrLf({"alpha", "alpha", "beta"}), CrLf({"alpha", "beta"}), 1},
        PassCase{"WorkedExample", CrLf({"", "alpha", "alpha", "beta", "", "", "alpha"}),
                 CrLf({"alpha", "beta", "", "alpha"}), 3},
        PassCase{"EmptyFile", "", "", 0},
        PassCase{"LeadingEmptyLines", CrLf({"", "", "", "x"}), CrLf({"x"}), 3},
        PassCase{"OnlyRunsOfConsecutiveLines", CrLf({"A", "A", "B", "A"}), CrLf({"A", "B", "A"}),
                 1},
        PassCase{"CaseAndTrailingBlanksDiffer", CrLf({"a", "A", "A ", "A"}),
                 CrLf({"a", "A", "A ", "A"}), 0},
        PassCase{"LastLineWithoutTerminator", "one\r\ntwo", CrLf({"one", "two"}), 0},
        PassCase{"LoneCrEndsALineLoneLfIsData", "a\rb\nc\r\n", CrLf({"a", "b\nc"}), 0},
        PassCase{"CtrlZEndsTheDataAndNulsVanish",
                 "a\0b\r\na\0\0b\r\nc\x1a"
                 "d\r\n"s,
                 CrLf({"ab", "c"}), 1,
                 "vorla: notice: the data of {} ended at a Ctrl-Z byte before the file's end: 12 "
                 "of 16 bytes were data, and the bytes from the Ctrl-Z on were left out\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Pass, AStaleLongerNewFileFromAnEarlierRunLeavesNothingBehind) {
  TempDir dir;
  dir.Write(kRouteFile, CrLf({"x", "x", "y"}));
  dir.Write(kNewFile, std::string(5000, 'S'));
  const auto result = RunProcess(VORLA_BINARY, {"--drive", "C=" + dir.Path().string()});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(dir.Read(kRouteFile), CrLf({"x", "y"}));
  EXPECT_FALSE(dir.Exists(kNewFile));
}

TEST(Pass, TheRouteFileKeepsItsHostSpelling) {
  for (const std::string route : {"zul/system/hroute.sys", "ZUL/SYSTEM/HROUTE.SYS"}) {
    TempDir dir;
    dir.Write(route, CrLf({"a", "a"}));
    const auto result = RunProcess(VORLA_BINARY, {"--drive", "C=" + dir.Path().string()});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(dir.Read(route), CrLf({"a"})) << route;
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(
             dir.Path() / std::filesystem::path(route).parent_path())) {
      (void)entry;
      ++entries;
    }
    EXPECT_EQ(entries, 1u) << route;
  }
}

TEST(Pass, CountsPastTheSixteenBitLimitWithoutWrapping) {
  TempDir dir;
  std::string route = "a\r\n";
  for (int i = 0; i < 32770; ++i) route += "a\r\n";
  dir.Write(kRouteFile, route);
  const auto result = RunProcess(VORLA_BINARY, {"--drive", "C=" + dir.Path().string()});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(dir.Read(kRouteFile), "a\r\n");
  EXPECT_NE(result.out.find("DUPES: 32767 DUPES: 32768 "), std::string::npos);
  EXPECT_EQ(result.out.substr(result.out.size() - 13), "DUPES: 32770 ");
  EXPECT_EQ(result.out.find('-'), std::string::npos);
}

}  // namespace
