// What the watch in front of the DOS services tells of a whole run: how far
// the route file was read and what its data held, whether the new file is
// complete, whether the route file was deleted and replaced, under the
// faults that stop a run at each step.
#include "platform/pc/instruments/route_file_watch.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/faults.h"
#include "support/whole_run.h"

namespace vorla_test::instruments {
namespace {

using platform::DosError;
using vorla_test::On;

// The route file's handle is the first after the five standard ones, the
// new file's the next.
constexpr uint16_t kRouteHandle = 5;
constexpr uint16_t kNewHandle = 6;

std::string Lines(int count, const char* end) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "line " + std::to_string(i / 2) + end;
  return text;
}

struct WatchCase {
  const char* name;
  std::string route;
  std::vector<vorla_test::PlannedFault> faults;
  int exitCode;
  bool readToEnd;
  bool newComplete;
  bool routeDeleted;
  bool replaced;
  bool sawCarriageReturn = true;
  bool sawLineFeed = true;
  std::optional<uint64_t> ctrlZAt = std::nullopt;
};

class RouteFileWatchTest : public ::testing::TestWithParam<WatchCase> {};

TEST_P(RouteFileWatchTest, TellsWhatTheRunDidWithBothFiles) {
  const WatchCase& c = GetParam();
  vorla_test::RunSetup setup;
  setup.route = c.route;
  setup.faults = c.faults;
  const vorla_test::Outcome outcome = vorla_test::RunWhole(setup);
  const pc::RouteFileRecord& record = outcome.record;
  EXPECT_EQ(outcome.exitCode, c.exitCode);
  EXPECT_TRUE(record.routeOpened);
  EXPECT_EQ(record.routeSize, c.route.size());
  EXPECT_EQ(record.readToEnd, c.readToEnd);
  if (c.readToEnd && !c.ctrlZAt) {
    EXPECT_EQ(record.bytesRead, c.route.size());
  }
  EXPECT_TRUE(record.newOpened);
  EXPECT_EQ(record.newComplete, c.newComplete);
  EXPECT_EQ(record.routeDeleted, c.routeDeleted);
  EXPECT_EQ(record.replaced, c.replaced);
  EXPECT_EQ(record.sawCarriageReturn, c.sawCarriageReturn);
  EXPECT_EQ(record.sawLineFeed, c.sawLineFeed);
  EXPECT_EQ(record.ctrlZAt, c.ctrlZAt);
  // The watch only looks: what the run left is what the record says.
  EXPECT_EQ(outcome.newExists, !c.replaced);
}

const std::string kRoute = Lines(400, "\r\n");

INSTANTIATE_TEST_SUITE_P(
    Runs, RouteFileWatchTest,
    ::testing::Values(
        WatchCase{"Replaced", kRoute, {}, 0, true, true, true, true},
        WatchCase{"DiskFullWhileWriting",
                  kRoute,
                  {{On(0x40, 3, kNewHandle), vorla_test::ShortWrite(100)}},
                  61,
                  false,
                  false,
                  false,
                  false},
        WatchCase{"ReadRefused",
                  kRoute,
                  {{On(0x3F, 2, kRouteHandle), vorla_test::DosError(DosError::kAccessDenied)}},
                  75,
                  false,
                  false,
                  false,
                  false},
        WatchCase{"DeleteRefused",
                  kRoute,
                  {{On(0x41), vorla_test::DosError(DosError::kAccessDenied)}},
                  75,
                  true,
                  true,
                  false,
                  false},
        WatchCase{"RenameRefused",
                  kRoute,
                  {{On(0x56), vorla_test::DosError(DosError::kAccessDenied)}},
                  58,
                  true,
                  true,
                  true,
                  false},
        WatchCase{"CtrlZEndsTheData",
                  kRoute.substr(0, 100) + "\x1a" + kRoute,
                  {},
                  0,
                  true,
                  true,
                  true,
                  true,
                  true,
                  true,
                  100},
        WatchCase{"LfLineEndsOnly", Lines(50, "\n"), {}, 0, true, true, true, true, false, true}),
    [](const ::testing::TestParamInfo<WatchCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorla_test::instruments
