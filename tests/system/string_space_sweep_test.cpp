// The string space at every size the data area can get, from the smallest
// that starts the program to the full 64 KB: with long lines, every run
// either gives the exact result or stops with 7 (no room for a channel) or
// 14 (no room for a line) and leaves the route file as it was.
#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "support/route_model.h"
#include "support/whole_run.h"

namespace {

using vorla_test::Outcome;
using vorla_test::RunSetup;
using vorla_test::RunWhole;

std::string LongLines() {
  std::string route;
  for (const int length : {700, 2500, 2500, 6000, 11000, 11000, 17000, 300, 20000}) {
    route += std::string(static_cast<size_t>(length), static_cast<char>('a' + length % 23));
    route += "\r\n";
  }
  return route;
}

TEST(StringSpaceSweep, EverySizeSucceedsExactlyOrStopsWithTheRouteFileIntact) {
  const std::string route = LongLines();
  const vorla_test::ModelResult model = vorla_test::ModelPass(route);
  const std::string display = vorla_test::ModelRedirectedOutput(model.dropped);
  int firstSuccess = 0;
  std::string summary;
  for (uint32_t kb = 5; kb <= 64; ++kb) {
    RunSetup setup;
    setup.route = route;
    setup.memoryKb = kb;
    const Outcome run = RunWhole(setup);
    SCOPED_TRACE("memory " + std::to_string(kb) + " KB");
    summary += " " + std::to_string(kb) + ":" + std::to_string(run.exitCode);
    EXPECT_EQ(run.openHandles, 0);
    EXPECT_TRUE(run.vectorsGivenBack);
    EXPECT_TRUE(run.breakCheckingGivenBack);
    if (run.exitCode == 0) {
      if (firstSuccess == 0) firstSuccess = static_cast<int>(kb);
      EXPECT_EQ(run.route, model.newFile);
      EXPECT_FALSE(run.newExists);
      EXPECT_EQ(run.output, display);
      continue;
    }
    // More memory never takes a success away.
    EXPECT_EQ(firstSuccess, 0) << "failed with " << run.exitCode << " after succeeding";
    EXPECT_TRUE(run.exitCode == 7 || run.exitCode == 14) << "exit code " << run.exitCode;
    EXPECT_EQ(run.route, route);
    if (run.newExists) {
      EXPECT_EQ(model.newFile.compare(0, run.newFile.size(), run.newFile), 0);
    }
    // No fatal report: a trapped failure shows nothing beyond the display.
    EXPECT_EQ(display.compare(0, run.output.size(), run.output), 0);
  }
  std::cout << "exit code by memory (KB):" << summary << "\n";
  EXPECT_NE(firstSuccess, 0) << "the full 64 KB must take these lines";
}

}  // namespace
