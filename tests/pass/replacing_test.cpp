// The replacing stage and the opening of the new file, failed through the
// emulated PC where no real fault can stage it: what the user finds in the
// route file, the new file and on standard output.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/dos_error_codes.h"
#include "platform/pc/instruments/fault_plan.h"
#include "support/faults.h"
#include "support/machine_rig.h"
#include "support/route_model.h"
#include "support/route_paths.h"

namespace {

using platform::CriticalError;
using platform::DosError;
using vorla_test::kNewFile;
using vorla_test::kRouteFile;
using vorla_test::On;
using vorla_test::TempDir;

const std::string kRouteBytes = "a\r\na\r\nb\r\nb\r\nc\r\n";
const std::string kResult = "a\r\nb\r\nc\r\n";

struct FailureCase {
  const char* name = "";
  pc::FaultTrigger trigger;
  pc::Fault fault;
  int exitCode = 0;
  std::optional<std::string> route;    // the route file afterwards; none: it is gone
  std::optional<std::string> newFile;  // the new file afterwards; none: not looked at
  std::optional<std::string> output;   // standard output; none: not looked at
};

TEST(Replacing, EachFailureLeavesTheRouteFileOrTheCompleteResultUnderTheNewName) {
  const FailureCase cases[] = {
      {"rename refused after the delete: the complete result under the new name", On(0x56),
       vorla_test::DosError(DosError::kAccessDenied), 58, std::nullopt, kResult,
       vorla_test::ModelRedirectedOutput(2)},
      {"delete refused: the route file and the complete new file beside it", On(0x41),
       vorla_test::DosError(DosError::kAccessDenied), 75, kRouteBytes, kResult, std::nullopt},
      // The first write on the new file's handle (6: after the five standard
      // ones and the route file) is the close's zero-count write.
      {"drive not ready while closing the new file: the route file kept", On(0x40, 1, 6),
       vorla_test::Critical(CriticalError::kDriveNotReady), 71, kRouteBytes, std::nullopt,
       std::nullopt},
      // The third 3Dh is the new file's reopen after 3Ch made it.
      {"new file created but not reopened: left empty, the route file intact", On(0x3D, 3),
       vorla_test::DosError(DosError::kTooManyOpenFiles), 67, kRouteBytes, "", ""},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write(kRouteFile, kRouteBytes);
    vorla_test::RunResult result;
    {
      pc::Machine machine(vorla_test::TestConfig(dir));
      machine.faults.Add(c.trigger, c.fault);
      result = vorla_test::RunProgram(machine);
      EXPECT_EQ(machine.faults.FiredCount(), 1u);
      EXPECT_EQ(machine.files.OpenProgramHandles(), 0);
    }

    EXPECT_EQ(result.exitCode, c.exitCode);
    if (c.route) {
      EXPECT_EQ(dir.Read(kRouteFile), *c.route);
    } else {
      EXPECT_FALSE(dir.Exists(kRouteFile));
    }
    if (c.newFile) {
      EXPECT_TRUE(dir.Exists(kNewFile));
      EXPECT_EQ(dir.Read(kNewFile), *c.newFile);
    }
    if (c.output) {
      EXPECT_EQ(result.output, *c.output);
    }
  }
}

}  // namespace
