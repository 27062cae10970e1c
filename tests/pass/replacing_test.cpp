// The replacing stage and the opening of the new file, failed through the
// emulated PC where no real fault can stage it: what the user finds in the
// route file, the new file and on standard output.
#include <gtest/gtest.h>

#include <string>

#include "platform/pc/instruments/fault_plan.h"
#include "support/route_model.h"
#include "support/test_machine.h"

namespace {

using vorla_test::TempDir;

constexpr char kRoute[] = "zul/system/hroute.sys";
constexpr char kNew[] = "zul/system/hroute.new";
const std::string kRouteBytes = "a\r\na\r\nb\r\nb\r\nc\r\n";
const std::string kResult = "a\r\nb\r\nc\r\n";

struct Outcome {
  int exitCode = 0;
  std::string output;
};

Outcome RunWith(TempDir& dir, pc::FaultTrigger trigger, pc::Fault fault) {
  pc::Machine machine(vorla_test::TestConfig(dir));
  machine.faults.Add(trigger, fault);
  const auto result = vorla_test::RunProgram(machine);
  EXPECT_EQ(machine.faults.FiredCount(), 1u);
  EXPECT_EQ(machine.files.OpenProgramHandles(), 0);
  return Outcome{result.exitCode, result.output};
}

TEST(Replacing, RenameRefusedAfterTheDeleteLeavesTheCompleteResultUnderTheNewName) {
  TempDir dir;
  dir.Write(kRoute, kRouteBytes);
  const Outcome outcome =
      RunWith(dir, {.function = 0x56}, {.kind = pc::FaultKind::kDosError, .dosError = 5});
  EXPECT_EQ(outcome.exitCode, 58);
  EXPECT_FALSE(dir.Exists(kRoute));
  EXPECT_EQ(dir.Read(kNew), kResult);
  EXPECT_EQ(outcome.output, vorla_test::ModelRedirectedOutput(2));
}

TEST(Replacing, DeleteRefusedKeepsTheRouteFileAndTheCompleteNewFileBesideIt) {
  TempDir dir;
  dir.Write(kRoute, kRouteBytes);
  const Outcome outcome =
      RunWith(dir, {.function = 0x41}, {.kind = pc::FaultKind::kDosError, .dosError = 5});
  EXPECT_EQ(outcome.exitCode, 75);
  EXPECT_EQ(dir.Read(kRoute), kRouteBytes);
  EXPECT_EQ(dir.Read(kNew), kResult);
}

TEST(Replacing, DriveNotReadyWhileClosingTheNewFileKeepsTheRouteFile) {
  TempDir dir;
  dir.Write(kRoute, kRouteBytes);
  // The first write on the new file's handle (6: after the five standard ones
  // and the route file) is the close's zero-count write.
  const Outcome outcome = RunWith(dir, {.function = 0x40, .handle = 6},
                                  {.kind = pc::FaultKind::kCriticalError, .criticalCode = 0x02});
  EXPECT_EQ(outcome.exitCode, 71);
  EXPECT_EQ(dir.Read(kRoute), kRouteBytes);
}

TEST(Opening, NewFileCreatedButNotReopenedIsLeftEmptyAndTheRouteFileIntact) {
  TempDir dir;
  dir.Write(kRoute, kRouteBytes);
  // The third 3Dh is the new file's reopen after 3Ch made it.
  const Outcome outcome =
      RunWith(dir, {.nth = 3, .function = 0x3D}, {.kind = pc::FaultKind::kDosError, .dosError = 4});
  EXPECT_EQ(outcome.exitCode, 67);
  EXPECT_EQ(dir.Read(kRoute), kRouteBytes);
  EXPECT_TRUE(dir.Exists(kNew));
  EXPECT_EQ(dir.Read(kNew), "");
  EXPECT_EQ(outcome.output, "");
}

}  // namespace
