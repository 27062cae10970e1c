// Every fault at every DOS call of a whole run, one at a time and then with
// a second one inside the error handler's closing, for each fixture. Each
// fixture and kind is its own test so that the runs spread over processes.
#include <gtest/gtest.h>

#include <iostream>
#include <ostream>

#include "system/fault_sweep.h"
#include "system/fixtures.h"
#include "system/sweep_failures.h"

namespace vorla_test::system {

// Names the fixture in test listings instead of dumping its bytes.
void PrintTo(const SweepFixture& fixture, std::ostream* out) {
  *out << fixture.name;
}

}  // namespace vorla_test::system

namespace {

using vorla_test::system::SweepFixture;
using vorla_test::system::SweepReport;

void Expect(const SweepFixture& fixture, const char* kind, const SweepReport& report) {
  std::cout << "fault sweep " << fixture.name << ", " << kind << ": " << report.runs << " runs, "
            << report.faults << " faults checked, " << report.failures.size()
            << " invariants broken\n";
  EXPECT_GT(report.faults, 0u);
  vorla_test::system::AddSweepFailures(report);
}

class FaultSweep : public ::testing::TestWithParam<SweepFixture> {};

TEST_P(FaultSweep, SingleFaults) {
  Expect(GetParam(), "single faults", vorla_test::system::SweepSingleFaults(GetParam()));
}

TEST_P(FaultSweep, DoubleFaults) {
  Expect(GetParam(), "double faults", vorla_test::system::SweepDoubleFaults(GetParam()));
}

std::string FixtureName(const ::testing::TestParamInfo<SweepFixture>& info) {
  std::string name;
  for (const char c : info.param.name) name += c == '-' ? '_' : c;
  return name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FaultSweep,
                         ::testing::ValuesIn(vorla_test::system::SweepFixtures()), FixtureName);

}  // namespace
