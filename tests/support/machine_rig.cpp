#include "support/machine_rig.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "frame/frame_state.h"
#include "platform/program.h"
#include "platform/top_level.h"
#include "runtime/error_trap_state.h"
#include "textfile/channels.h"

namespace vorla_test {

namespace {

// Tests make many small drives: a memory file system keeps their fsyncs
// cheap where the machine has one.
std::filesystem::path TestRoot() {
  if (const char* chosen = std::getenv("VORLA_TEST_TMPDIR")) return chosen;
  std::error_code ec;
  if (std::filesystem::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0) {
    return "/dev/shm";
  }
  return std::filesystem::temp_directory_path();
}

}  // namespace

TempDir::TempDir() {
  std::string pattern = (TestRoot() / "vorla-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Read-only files and folders made by a test must not stop the clean-up.
  for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ec)) {
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

void TempDir::Write(const std::string& relative, const std::string& bytes) const {
  const std::filesystem::path file = path_ / relative;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string TempDir::Read(const std::string& relative) const {
  std::ifstream in(path_ / relative, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool TempDir::Exists(const std::string& relative) const {
  return std::filesystem::exists(path_ / relative);
}

pc::MachineConfig TestConfig(const TempDir& dir) {
  pc::MachineConfig config;
  config.drives.push_back(pc::DriveMapping{'C', dir.Path()});
  config.inputFd = -1;
  config.outputFd = -1;
  config.inputIsConsole = false;
  config.outputIsConsole = false;
  return config;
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
