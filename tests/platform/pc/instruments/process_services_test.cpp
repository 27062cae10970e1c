// The process services behind the instrument layer: each call is recorded
// with its function alone (4Ah's failure with its answer), the fault plan
// is asked about it, and no planned fault changes what the kernel answers.
// INT 20h, and every call of a machine without instruments, pass unseen.
#include "platform/pc/instruments/instrument_layer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos_process.h"
#include "platform/pc/machine/machine.h"
#include "support/faults.h"
#include "support/machine_rig.h"

namespace vorla_test::instruments {
namespace {

namespace dos = platform::dos;

struct ProcessCall {
  const char* name;
  uint16_t function;
  std::function<std::string()> call;  // what the call answered
  std::string answer;
  bool carry = false;  // the recorded answer
  uint16_t ax = 0;
};

std::string Ended(const std::function<void()>& end) {
  try {
    end();
  } catch (const pc::ProcessExit& exit) {
    return "exit " + std::to_string(exit.exitCode) + (exit.throughInt20 ? " int 20h" : "");
  }
  return "returned";
}

const std::vector<ProcessCall>& Calls() {
  static const std::vector<ProcessCall> calls = {
      {"30h", 0x30,
       [] {
         const dos::Version v = dos::GetVersion();
         return std::to_string(v.major) + "." + std::to_string(v.minor);
       },
       "3.30"},
      {"4Ah fits", 0x4A,
       [] {
         const dos::ResizeAnswer a = dos::ResizeProgramBlock(0x1000);
         return std::to_string(a.carry) + " " + std::to_string(a.bx);
       },
       "0 4096"},
      {"4Ah too large", 0x4A,
       [] {
         const dos::ResizeAnswer a = dos::ResizeProgramBlock(0x2001);
         return std::to_string(a.carry) + " " + std::to_string(a.ax) + " " + std::to_string(a.bx);
       },
       "1 8 8192", true, 8},
      {"25h", 0x25,
       [] {
         dos::SetVector(0x23, platform::FarPointer{0x1234, 0x5678});
         return std::string("set");
       },
       "set"},
      {"35h", 0x35,
       [] {
         const platform::FarPointer p = dos::GetVector(0x23);
         return std::to_string(p.segment) + ":" + std::to_string(p.offset);
       },
       "4660:22136"},
      {"3301h", 0x3301,
       [] {
         dos::SetBreakChecking(7);
         return std::string("set");
       },
       "set"},
      {"3300h", 0x3300, [] { return std::to_string(dos::GetBreakChecking()); }, "1"},
      {"06h", 0x06,
       [] {
         dos::DirectConsoleOutput('z');
         return std::string("written");
       },
       "written"},
      {"0Ch at the end of the input", 0x0C, [] { return std::to_string(dos::FlushAndReadKey()); },
       "0"},
      {"4Ch", 0x4C, [] { return Ended([] { dos::Terminate(9); }); }, "exit 9"},
  };
  return calls;
}

class ProcessServicesTest : public ::testing::Test {
 protected:
  void Boot(bool instruments) {
    pc::MachineConfig config = vorla_test::TestConfig(dir_);
    config.dosMajor = 3;
    config.dosMinor = 30;
    config.memoryParagraphs = 0x2000;
    config.instruments = instruments;
    current_.reset();
    machine_ = std::make_unique<pc::Machine>(std::move(config));
    current_ = std::make_unique<pc::CurrentMachine>(*machine_);
    machine_->faults.SetWatcher(
        [](void* seen, uint16_t function, std::optional<uint16_t>) {
          static_cast<std::vector<uint16_t>*>(seen)->push_back(function);
        },
        &watched_);
  }

  vorla_test::TempDir dir_;
  std::unique_ptr<pc::Machine> machine_;
  std::unique_ptr<pc::CurrentMachine> current_;
  std::vector<uint16_t> watched_;
};

TEST_F(ProcessServicesTest, EachCallIsRecordedAndWatchedAndKeepsItsAnswerUnderAFault) {
  Boot(true);
  for (const ProcessCall& c : Calls()) {
    SCOPED_TRACE(c.name);
    machine_->calls.Clear();
    watched_.clear();
    const uint32_t firedBefore = machine_->faults.FiredCount();
    machine_->faults.Add(vorla_test::On(c.function),
                         vorla_test::DosError(platform::DosError::kAccessDenied));
    EXPECT_EQ(c.call(), c.answer);
    EXPECT_EQ(machine_->faults.FiredCount(), firedBefore + 1);
    EXPECT_EQ(watched_, std::vector<uint16_t>{c.function});
    ASSERT_EQ(machine_->calls.Calls().size(), 1u);
    const pc::DosCall& call = machine_->calls.Calls().front();
    EXPECT_EQ(call.function, c.function);
    EXPECT_EQ(call.handle, 0);
    EXPECT_EQ(call.count, 0);
    EXPECT_EQ(call.argument, 0);
    EXPECT_EQ(call.carry, c.carry);
    EXPECT_EQ(call.ax, c.ax);
    machine_->faults.Clear();
  }
  machine_->stdio.Flush();
  EXPECT_EQ(machine_->stdio.Captured(), "z");
  machine_->calls.Clear();
  watched_.clear();
  EXPECT_EQ(Ended([] { dos::TerminateOld(); }), "exit 0 int 20h");
  EXPECT_TRUE(machine_->calls.Calls().empty());
  EXPECT_TRUE(watched_.empty());
}

TEST_F(ProcessServicesTest, APlainMachineAnswersTheSameAndRecordsNothing) {
  Boot(false);
  machine_->calls.SetEnabled(true);
  for (const ProcessCall& c : Calls()) {
    SCOPED_TRACE(c.name);
    machine_->faults.Add(vorla_test::On(c.function),
                         vorla_test::DosError(platform::DosError::kAccessDenied));
    EXPECT_EQ(c.call(), c.answer);
  }
  EXPECT_TRUE(machine_->calls.Calls().empty());
  EXPECT_TRUE(watched_.empty());
  EXPECT_EQ(machine_->faults.FiredCount(), 0u);
}

}  // namespace
}  // namespace vorla_test::instruments
