#include "micro/bench_machine.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include "main/error_trap.h"
#include "main/frame_state.h"
#include "platform/program.h"
#include "platform/top_level.h"
#include "textfile/channels.h"

namespace vorla_bench {
namespace {

std::filesystem::path BenchRoot() {
  std::error_code ec;
  if (std::filesystem::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0) {
    return "/dev/shm";
  }
  return std::filesystem::temp_directory_path();
}

void NoHandler() {}

const std::function<void()>* runningBody = nullptr;

void RunBody() {
  (*runningBody)();
}

}  // namespace

BenchDrive::BenchDrive() {
  std::string pattern = (BenchRoot() / "vorla-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

BenchDrive::~BenchDrive() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void BenchDrive::Write(const std::string& relative, const std::string& bytes) const {
  const std::filesystem::path file = path_ / relative;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string RouteText(size_t sizeBytes, unsigned dupesPercent, bool longLines) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ;:,.-/_=+#ABCDEFGHIKLMNOPRS";
  uint64_t state = 12345;
  auto next = [&state] {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  };
  std::string text;
  text.reserve(sizeBytes + (size_t{32} << 10));
  std::string line;
  while (text.size() < sizeBytes) {
    if (line.empty() || next() % 100 >= dupesPercent) {
      const size_t length = longLines ? 10238 + next() % 4609 : 18 + next() % 61;
      line.assign(length, ' ');
      for (char& c : line) c = kAlphabet[next() & 63];
      line += "\r\n";
    }
    text += line;
  }
  return text;
}

BenchMachine::BenchMachine(const BenchDrive& drive, Output output) {
  nullFd_ = ::open("/dev/null", O_WRONLY);
  pc::MachineConfig config;
  config.drives.push_back(pc::DriveMapping{'C', drive.Path()});
  config.inputFd = -1;
  config.outputFd = nullFd_;
  config.inputIsConsole = false;
  config.outputIsConsole = output == Output::kScreen;
  machine_ = std::make_unique<pc::Machine>(std::move(config));
  current_ = std::make_unique<pc::CurrentMachine>(*machine_);
  // As in the launcher: a run records no DOS calls.
  machine_->calls.SetEnabled(false);
  vorla::frame::State() = vorla::frame::FrameState{};
  const platform::DataSegment segment = platform::GetDataSegment();
  vorla::SetUpStringSpace(segment.freeStart, vorla::kStringSpaceMaxBytes);
  vorla::ResetChannelList();
  machine_->process.vectors[0x00] = platform::DivideErrorEntry();
  machine_->process.vectors[0x04] = platform::OverflowEntry();
  machine_->process.vectors[0x24] = platform::CriticalErrorEntry();
}

BenchMachine::~BenchMachine() {
  current_.reset();
  machine_.reset();
  if (nullFd_ >= 0) ::close(nullFd_);
}

bool BenchMachine::Run(const std::function<void()>& body) {
  vorla::frame::FrameState& state = vorla::frame::State();
  state.handling = false;
  state.errorNumber = vorla::ErrorNumber::kNone;
  vorla::ArmErrorTrap(&NoHandler);
  runningBody = &body;
  bool raised = false;
  try {
    raised = platform::RunAtTopLevel(&RunBody);
  } catch (const pc::ProcessExit&) {
    raised = true;
  }
  runningBody = nullptr;
  state.handling = false;
  state.handler = nullptr;
  return !raised;
}

vorla::Text BenchMachine::MakeText(const std::string& bytes) {
  const vorla::Text value = vorla::CopyBytes(reinterpret_cast<const uint8_t*>(bytes.data()),
                                             static_cast<uint16_t>(bytes.size()));
  vorla::KeepText(value);
  return value;
}

}  // namespace vorla_bench
