// The fatal report's exact bytes, and when the prompt after it appears.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "platform/pc/kernel/process.h"
#include "runtime/error_trap.h"
#include "runtime/error_trap_state.h"
#include "support/machine_rig.h"
#include "support/route_paths.h"

namespace {

using vorla::ErrorNumber;
using vorla_test::OperationBench;
using vorla_test::TempDir;
using vorla_test::TestConfig;

// Raises n while the handler runs, so that it cannot be trapped, and answers
// what reached standard output.
std::string ReportFor(OperationBench& bench, uint16_t n) {
  bench.Trap([n] {
    vorla::StopTrapping();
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
                                           ReportCase{0x9800, "Internal error", false}),
                         [](const auto& info) {
                           const uint16_t n = info.param.number;
                           char name[16];
                           if (n < 0x100) {
                             std::snprintf(name, sizeof name, "Error%u", unsigned{n});
                           } else {
                             std::snprintf(name, sizeof name, "Internal%04Xh", unsigned{n});
                           }
                           return std::string(name);
                         });

TEST(FatalReport, PlacesThatFailDifferentlyGetDifferentAddresses) {
  TempDir dir;
  OperationBench bench(TestConfig(dir));
  const std::string first = ReportFor(bench, 5);
  bench.Machine().stdio.Flush();
  const std::string both = [&] {
    bench.Trap([] {
      vorla::StopTrapping();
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
    vorla::StopTrapping();
    vorla::ClearErrorNumber();
    vorla::ArmErrorTrap(nullptr);
  });
  bench.Machine().stdio.Flush();
  EXPECT_EQ(bench.Machine().stdio.Captured().substr(0, 19), "\r\nError 05 occurred");
}

// The prompt after a fatal report: only when neither standard input nor
// standard output is redirected, written like the report itself (CR LF, the
// text), then the wait for a key (function 0Ch), then CR LF.
TEST(FatalReport, PromptOnlyWhenNothingIsRedirected) {
  const struct {
    const char* what;
    bool inputIsConsole;
    bool outputIsConsole;
    bool prompt;
  } cases[] = {
      {"both the console", true, true, true},
      {"input redirected", false, true, false},
      {"output redirected", true, false, false},
  };
  const std::string reportLine =
      "Error 61 occurred in line 0 of module VORLA    at address ";  // then XXXX:XXXX
  const std::string prompt = "Hit any key to return to system";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // 14 while reading the long line, then 61 while the handler writes out
    // the new file: a fatal report.
    dir.Write(vorla_test::kRouteFile, "first\r\n" + std::string(40000, 'L') + "\r\n");
    pc::MachineConfig config = TestConfig(dir);
    config.freeBytes = 4;
    config.inputIsConsole = c.inputIsConsole;
    config.outputIsConsole = c.outputIsConsole;
    pc::Machine machine(config);
    const auto result = vorla_test::RunProgram(machine);
    EXPECT_EQ(result.exitCode, 61);

    const std::vector<pc::DosCall>& calls = machine.calls.Calls();
    size_t before = 0;
    size_t after = 0;
    size_t keyWaits = 0;
    for (const pc::DosCall& call : calls) {
      if (call.function == 0x0C) ++keyWaits;
      if (call.function == 0x06) ++(keyWaits == 0 ? before : after);
    }
    const size_t reportBytes = 2 + reportLine.size() + 9 + 2;
    if (c.prompt) {
      EXPECT_EQ(keyWaits, 1u);
      EXPECT_EQ(before, reportBytes + 2 + prompt.size());
      EXPECT_EQ(after, 2u);
    } else {
      EXPECT_EQ(keyWaits, 0u);
      EXPECT_EQ(before, reportBytes);
    }

    if (c.outputIsConsole) {
      // From the display's row 12 on: the report, an empty line, the prompt.
      const std::string row13 = machine.display.RowText(0, 12);
      EXPECT_EQ(row13.substr(0, reportLine.size()), reportLine);
      EXPECT_EQ(machine.display.RowText(0, 13), std::string(80, ' '));
      const std::string row15 = machine.display.RowText(0, 14);
      EXPECT_EQ(row15,
                c.prompt ? prompt + std::string(80 - prompt.size(), ' ') : std::string(80, ' '));
    } else {
      EXPECT_TRUE(std::regex_match(
          result.output, std::regex("DUPES: 0\r\n" + reportLine + "[0-9A-F]{4}:[0-9A-F]{4}\r\n")))
          << result.output;
    }
  }
}

}  // namespace
