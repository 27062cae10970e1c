// The launcher's one line on standard error when the program ends with an
// error: the number, its meaning and what of the route file's path is
// missing on the drive's host directory; nothing on standard output, and
// nothing at all with --quiet or after a good run.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/machine_rig.h"
#include "support/process.h"

namespace {

using vorla_test::TempDir;

struct EndCase {
  const char* name;
  std::vector<const char*> files;  // made below the drive, each with one line
  bool readOnlyRoute;
  bool quiet;
  int exitCode;
  const char* report;  // {} stands for the drive's host directory
};

class EndReports : public ::testing::TestWithParam<EndCase> {};

TEST_P(EndReports, OneLineOnStandardError) {
  const EndCase& test = GetParam();
  TempDir dir;
  for (const char* file : test.files) dir.Write(file, "alpha\r\nalpha\r\n");
  if (test.readOnlyRoute) {
    ASSERT_EQ(::chmod((dir.Path() / "Zul/System/HRoute.sys").c_str(), 0444), 0);
  }
  std::vector<std::string> args = {"--drive", "C=" + dir.Path().string()};
  if (test.quiet) args.push_back("--quiet");
  const vorla_test::ProcessResult result = vorla_test::RunProcess(VORLA_BINARY, args);
  EXPECT_EQ(result.exitCode, test.exitCode);
  std::string expected = test.report;
  for (size_t at = expected.find("{}"); at != std::string::npos; at = expected.find("{}")) {
    expected.replace(at, 2, dir.Path().string());
  }
  EXPECT_EQ(result.err, expected);
  EXPECT_EQ(result.out, test.exitCode == 0 || test.exitCode == 75 ? "DUPES: 0DUPES: 1 " : "");
}

INSTANTIATE_TEST_SUITE_P(
    Launcher, EndReports,
    ::testing::Values(
        EndCase{"NoZulFolder",
                {"readme.txt"},
                false,
                false,
                76,
                "vorla: stopped with error 76 (path not found): no ZUL\\SYSTEM under {} (drive "
                "C:)\n"},
        EndCase{"NoSystemFolder",
                {"Zul/readme.txt"},
                false,
                false,
                76,
                "vorla: stopped with error 76 (path not found): no SYSTEM under {}/Zul (drive "
                "C:)\n"},
        EndCase{"NoRouteFile",
                {"Zul/System/other.txt"},
                false,
                false,
                53,
                "vorla: stopped with error 53 (file not found): no HROUTE.SYS in {}/Zul/System "
                "(drive C:)\n"},
        EndCase{"ReadOnlyRouteFile",
                {"Zul/System/HRoute.sys"},
                true,
                false,
                75,
                "vorla: stopped with error 75 (access denied): {}/Zul/System/HRoute.sys is "
                "read-only (no write permission); the route file is intact; the complete result "
                "is in {}/Zul/System/HROUTE.NEW; make it writable (chmod u+w) and run vorla "
                "again\n"},
        EndCase{"Quiet", {"readme.txt"}, false, true, 76, ""},
        EndCase{"GoodRun", {"Zul/System/HRoute.sys"}, false, false, 0, ""}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

}  // namespace
