// The fatal report's exact bytes, and when the prompt after it appears.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "main/error_trap.h"
#include "main/frame_state.h"
#include "support/test_machine.h"

namespace {

using vorla::ErrorNumber;
using vorla_test::OperationBench;
using vorla_test::TempDir;
using vorla_test::TestConfig;

// Raises n while the handler runs, so that it cannot be trapped, and answers
// what reached standard output.
std::string ReportFor(OperationBench& bench, uint16_t n) {
  bench.Trap([n] {
    vorla::frame::State().handling = true;
    vorla::RaiseError(static_cast<ErrorNumber>(n));
  });
  bench.Machine().stdio.Flush();
  return bench.Machine().stdio.Captured();
}

struct ReportCase {
  uint16_t number;
  std::string message;
  bool located;
};

class FatalReportTest : public ::testing::TestWithParam<ReportCase> {};

TEST_P(FatalReportTest, HasTheExactForm) {
  const ReportCase& c = GetParam();
  TempDir dir;
  OperationBench bench(TestConfig(dir));
  const std::string report = ReportFor(bench, c.number);
  const std::string location =
      c.located ? " in line 0 of module VORLA    at address [0-9A-F]{4}:[0-9A-F]{4}" : "";
  EXPECT_TRUE(std::regex_match(report, std::regex("\r\n" + c.message + location + "\r\n")))
      << report;
}

INSTANTIATE_TEST_SUITE_P(Numbers, FatalReportTest,
                         ::testing::Values(ReportCase{5, "Error 05 occurred", true},
                                           ReportCase{61, "Error 61 occurred", true},
                                           ReportCase{76, "Error 76 occurred", true},
                                           ReportCase{1, "Unprintable error", true},
                                           ReportCase{8, "Unprintable error", true},
                                           ReportCase{77, "Unprintable error", true},
                                           ReportCase{255, "Unprintable error", true},
                                           ReportCase{0x9000, "Internal error", true},
                                           ReportCase{0x9800, "Internal error", false}));

TEST(FatalReport, PlacesThatFailDifferentlyGetDifferentAddresses) {
  TempDir dir;
  OperationBench bench(TestConfig(dir));
  const std::string first = ReportFor(bench, 5);
  bench.Machine().stdio.Flush();
  const std::string both = [&] {
    bench.Trap([] {
      vorla::frame::State().handling = true;
      vorla::ArmErrorTrap(nullptr);  // raises the current error again, from here
    });
    bench.Machine().stdio.Flush();
    return bench.Machine().stdio.Captured();
  }();
  const std::string second = both.substr(first.size());
  ASSERT_FALSE(second.empty());
  EXPECT_NE(first.substr(first.size() - 11), second.substr(second.size() - 11));
}

TEST(FatalReport, DisarmingWhileHandlingRaisesFiveForANumberOutOfRange) {
  TempDir dir;
  OperationBench bench(TestConfig(dir));
  bench.Trap([] {
    vorla::frame::State().handling = true;
    vorla::frame::State().errorNumber = ErrorNumber::kNone;
    vorla::ArmErrorTrap(nullptr);
  });
  bench.Machine().stdio.Flush();
  EXPECT_EQ(bench.Machine().stdio.Captured().substr(0, 19), "\r\nError 05 occurred");
}

}  // namespace
