// Test support: a temporary drive on the host, an emulated PC made current
// for one test, and a way to run the program's operations with the error
// trap armed and see what they raise.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/pc/machine/machine.h"
#include "runtime/error_number.h"
#include "runtime/string_space.h"
#include "support/temp_dir.h"

namespace vorla_test {

// The configuration tests start from: drive C: on dir, standard input and
// output redirected, standard output captured in memory.
pc::MachineConfig TestConfig(const TempDir& dir);

// An emulated PC on a scratch directory of its own as drive C:, started
// from TestConfig and made current for the life of the object. adjust, when
// given, changes the configuration first.
class ScratchMachine {
 public:
  using Adjust = std::function<void(pc::MachineConfig&)>;
  explicit ScratchMachine(const Adjust& adjust = {}) { Boot(adjust); }
  ScratchMachine(const ScratchMachine&) = delete;
  ScratchMachine& operator=(const ScratchMachine&) = delete;

  // Ends the machine and makes a new one on the same drive.
  void Boot(const Adjust& adjust = {});

  pc::Machine& Machine() { return *machine_; }
  const TempDir& Dir() const { return dir_; }

 private:
  TempDir dir_;
  std::unique_ptr<pc::Machine> machine_;
  std::unique_ptr<pc::CurrentMachine> current_;
};

// An emulated PC made current for the life of the object, with the string
// space set up and the program's interrupt handlers installed, so that the
// program's operations can be called one by one.
class OperationBench {
 public:
  explicit OperationBench(pc::MachineConfig config);
  OperationBench(const OperationBench&) = delete;
  OperationBench& operator=(const OperationBench&) = delete;
  ~OperationBench();

  pc::Machine& Machine() { return *machine_; }

  // Runs body with the error trap armed. Answers the error number it raised,
  // or none when it completed.
  std::optional<vorla::ErrorNumber> Trap(const std::function<void()>& body);

  // A kept text value holding bytes.
  vorla::Text MakeText(const std::string& bytes);

 private:
  std::unique_ptr<pc::Machine> machine_;
  std::unique_ptr<pc::CurrentMachine> current_;
};

// The bytes of a text value.
std::string TextBytes(vorla::Text value);

// Runs the whole program on a machine and answers its exit code.
struct RunResult {
  int exitCode = 0;
  std::string output;  // what reached the captured standard output
};
RunResult RunProgram(pc::Machine& machine);

}  // namespace vorla_test
