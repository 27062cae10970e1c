// Support for the micro-benchmarks: route text, and an emulated PC made
// current as the test support makes it, but set up the way a real run is.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/pc/machine/machine.h"
#include "runtime/string_space.h"
#include "support/machine_rig.h"

namespace vorla_bench {

// Route-file lines of 20 to 80 bytes with CR LF (or long ones of 10 to
// 14.5 KB), a share of them repeating the line before, totalling about
// sizeBytes.
std::string RouteText(size_t sizeBytes, unsigned dupesPercent, bool longLines);

enum class Output { kRedirected, kScreen };

// An emulated PC on drive with standard output to /dev/null, recording no
// DOS calls (as the launcher runs), set up for the program's operations.
class BenchMachine {
 public:
  BenchMachine(const vorla_test::TempDir& drive, Output output);
  BenchMachine(const BenchMachine&) = delete;
  BenchMachine& operator=(const BenchMachine&) = delete;
  ~BenchMachine();

  pc::Machine& Machine() { return bench_->Machine(); }

  // Runs body with the error trap armed; answers false when it raised.
  bool Run(const std::function<void()>& body) { return !bench_->Trap(body).has_value(); }

  // A kept text value holding bytes.
  vorla::Text MakeText(const std::string& bytes) { return bench_->MakeText(bytes); }

 private:
  int nullFd_ = -1;
  std::unique_ptr<vorla_test::OperationBench> bench_;
};

}  // namespace vorla_bench
