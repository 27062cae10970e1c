#include "support/machine_rig.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "frame/frame_state.h"
#include "platform/program.h"
#include "platform/top_level.h"
#include "runtime/error_trap_state.h"
#include "textfile/channels.h"

namespace vorla_test {

pc::MachineConfig TestConfig(const TempDir& dir) {
  pc::MachineConfig config;
  config.drives.push_back(pc::DriveMapping{'C', dir.Path()});
  config.inputFd = -1;
  config.outputFd = -1;
  config.inputIsConsole = false;
  config.outputIsConsole = false;
  return config;
}

void ScratchMachine::Boot(const Adjust& adjust) {
  current_.reset();
  machine_.reset();
  pc::MachineConfig config = TestConfig(dir_);
  if (adjust) adjust(config);
  machine_ = std::make_unique<pc::Machine>(std::move(config));
  current_ = std::make_unique<pc::CurrentMachine>(*machine_);
}

namespace {

void NoHandler() {}

const std::function<void()>* trappedBody = nullptr;

void RunTrappedBody() {
  (*trappedBody)();
}

}  // namespace

OperationBench::OperationBench(pc::MachineConfig config)
    : machine_(std::make_unique<pc::Machine>(std::move(config))),
      current_(std::make_unique<pc::CurrentMachine>(*machine_)) {
  vorla::ResetErrorTrap();
  vorla::frame::ResetFrameState();
  const platform::DataSegment segment = platform::GetDataSegment();
  vorla::SetUpStringSpace(segment.freeStart, vorla::kStringSpaceMaxBytes);
  vorla::ResetChannelList();
  machine_->process.vectors[0x00] = platform::DivideErrorEntry();
  machine_->process.vectors[0x04] = platform::OverflowEntry();
  machine_->process.vectors[0x24] = platform::CriticalErrorEntry();
}

OperationBench::~OperationBench() = default;

std::optional<vorla::ErrorNumber> OperationBench::Trap(const std::function<void()>& body) {
  vorla::ResetErrorTrap();
  vorla::ArmErrorTrap(&NoHandler);
  trappedBody = &body;
  std::optional<vorla::ErrorNumber> raised;
  try {
    if (platform::RunAtTopLevel(&RunTrappedBody)) raised = vorla::TrapState().errorNumber;
  } catch (const pc::ProcessExit&) {
    raised = vorla::TrapState().errorNumber;
  }
  trappedBody = nullptr;
  vorla::ResetErrorTrap();
  return raised;
}

vorla::Text OperationBench::MakeText(const std::string& bytes) {
  const vorla::Text value = vorla::CopyBytes(reinterpret_cast<const uint8_t*>(bytes.data()),
                                             static_cast<uint16_t>(bytes.size()));
  vorla::KeepText(value);
  return value;
}

std::string TextBytes(vorla::Text value) {
  return std::string(reinterpret_cast<const char*>(vorla::TextData(value)),
                     vorla::TextLength(value));
}

RunResult RunProgram(pc::Machine& machine) {
  RunResult result;
  result.exitCode = pc::Run(machine);
  result.output = machine.stdio.Captured();
  return result;
}

}  // namespace vorla_test
