// Start-up and the end as a whole run sees them: old DOS versions, memory,
// and what is given back on the way out.
#include <gtest/gtest.h>

#include <string>

#include "platform/pc/kernel/process.h"
#include "runtime/string_space.h"
#include "support/machine_rig.h"

namespace {

using vorla_test::RunProgram;
using vorla_test::TempDir;
using vorla_test::TestConfig;

pc::MachineConfig WithVersion(const TempDir& dir, uint8_t major, uint8_t minor) {
  pc::MachineConfig config = TestConfig(dir);
  config.dosMajor = major;
  config.dosMinor = minor;
  return config;
}

bool VectorsAreDos(const pc::Machine& machine) {
  for (uint8_t n : {0x00, 0x04, 0x24}) {
    if (!(machine.process.vectors[n] == pc::DefaultVector(n))) return false;
  }
  return true;
}

TEST(StartUp, Dos1EndsAtOnceThroughInt20WithNothingTouched) {
  TempDir dir;
  pc::Machine machine(WithVersion(dir, 1, 10));
  const auto result = RunProgram(machine);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, "");
  ASSERT_EQ(machine.calls.Calls().size(), 1u);
  EXPECT_EQ(machine.calls.Calls()[0].function, 0x30);
  EXPECT_TRUE(VectorsAreDos(machine));
}

TEST(StartUp, Dos2Before210IsAnInternalErrorWithNothingInstalled) {
  for (uint8_t minor : {0, 5, 9}) {
    TempDir dir;
    pc::Machine machine(WithVersion(dir, 2, minor));
    const auto result = RunProgram(machine);
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(result.output, "\r\nInternal error\r\n");
    EXPECT_TRUE(VectorsAreDos(machine));
    for (const pc::DosCall& call : machine.calls.Calls()) {
      EXPECT_NE(call.function, 0x25) << "a vector was set";
      EXPECT_NE(call.function, 0x3301) << "Ctrl-Break checking was changed";
    }
  }
}

TEST(StartUp, Dos210AndLaterRunAndGiveTheVectorsBack) {
  for (auto [major, minor] : {std::pair{2, 10}, std::pair{3, 30}, std::pair{6, 22}}) {
    TempDir dir;
    pc::Machine machine(WithVersion(dir, static_cast<uint8_t>(major), static_cast<uint8_t>(minor)));
    RunProgram(machine);
    EXPECT_TRUE(VectorsAreDos(machine)) << major << "." << minor;
    bool installed = false;
    for (const pc::DosCall& call : machine.calls.Calls()) installed |= call.function == 0x25;
    EXPECT_TRUE(installed);
  }
}

TEST(StartUp, StringSpaceTakesWhatTheBlockLeavesUpToItsLimit) {
  struct Case {
    uint32_t memoryKb;
    uint16_t capacity;
  };
  // The data segment's static data ends at 2070 and the stack takes 2 KB.
  for (const Case& c : {Case{640, 61418}, Case{64, 61418}, Case{32, 32768 - 2070 - 2048},
                        Case{8, 8192 - 2070 - 2048}}) {
    TempDir dir;
    pc::MachineConfig config = TestConfig(dir);
    config.memoryParagraphs = c.memoryKb * 64;
    pc::Machine machine(config);
    RunProgram(machine);
    EXPECT_EQ(vorla::StringSpaceCapacity(), c.capacity) << c.memoryKb << " KB";
  }
}

}  // namespace
