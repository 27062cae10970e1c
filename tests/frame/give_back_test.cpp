// Every way out gives back the interrupt vectors and DOS's Ctrl-Break
// checking: a normal end, a trapped failure and a fatal report.
#include <gtest/gtest.h>

#include <string>

#include "platform/pc/kernel/process.h"
#include "support/machine_rig.h"
#include "support/route_paths.h"

namespace {

using vorla_test::kRouteFile;
using vorla_test::TempDir;

struct WayOut {
  const char* name;
  std::string route;  // empty: no route file and no directory
  std::optional<uint64_t> freeBytes;
  int exitCode;
};

class GiveBackTest : public ::testing::TestWithParam<WayOut> {};

TEST_P(GiveBackTest, VectorsAndBreakCheckingAreAsBefore) {
  const WayOut& way = GetParam();
  for (uint8_t breakBefore : {0, 1}) {
    TempDir dir;
    if (!way.route.empty()) dir.Write(kRouteFile, way.route);
    pc::MachineConfig config = vorla_test::TestConfig(dir);
    config.freeBytes = way.freeBytes;
    pc::Machine machine(config);
    machine.process.breakChecking = breakBefore;
    const auto result = vorla_test::RunProgram(machine);
    EXPECT_EQ(result.exitCode, way.exitCode);
    EXPECT_EQ(machine.process.breakChecking, breakBefore);
    for (uint8_t n : {0x00, 0x04, 0x24}) {
      EXPECT_TRUE(machine.process.vectors[n] == pc::DefaultVector(n)) << int(n);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, GiveBackTest,
                         ::testing::Values(WayOut{"NormalEnd", "a\r\na\r\n", std::nullopt, 0},
                                           WayOut{"TrappedFailure", "", std::nullopt, 76},
                                           // 14 while reading, then 61 while the handler closes
                                           // the new file: the fatal report.
                                           WayOut{"FatalReport",
                                                  "first\r\n" + std::string(40000, 'L'), 4, 61}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
