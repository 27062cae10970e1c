#include "micro/bench_machine.h"

#include <fcntl.h>
#include <unistd.h>

namespace vorla_bench {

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

BenchMachine::BenchMachine(const vorla_test::TempDir& drive, Output output) {
  nullFd_ = ::open("/dev/null", O_WRONLY);
  pc::MachineConfig config = vorla_test::TestConfig(drive);
  config.outputFd = nullFd_;
  config.outputIsConsole = output == Output::kScreen;
  // As in the launcher: no instruments in front of the DOS kernel.
  config.instruments = false;
  bench_ = std::make_unique<vorla_test::OperationBench>(std::move(config));
}

BenchMachine::~BenchMachine() {
  bench_.reset();
  if (nullFd_ >= 0) ::close(nullFd_);
}

}  // namespace vorla_bench
