// Support for the micro-benchmarks: a drive in memory, an emulated PC made
// current with the string space set up and the program's handlers in place,
// and a way to run the program's operations with the error trap armed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "main/string_space.h"
#include "platform/pc/machine.h"

namespace vorla_bench {

// A fresh host directory under /dev/shm (or the temporary folder), removed
// at the end.
class BenchDrive {
 public:
  BenchDrive();
  BenchDrive(const BenchDrive&) = delete;
  BenchDrive& operator=(const BenchDrive&) = delete;
  ~BenchDrive();

  const std::filesystem::path& Path() const { return path_; }
  void Write(const std::string& relative, const std::string& bytes) const;

 private:
  std::filesystem::path path_;
};

// Route-file lines of 20 to 80 bytes with CR LF (or long ones of 10 to
// 14.5 KB), a share of them repeating the line before, totalling about
// sizeBytes.
std::string RouteText(size_t sizeBytes, unsigned dupesPercent, bool longLines);

enum class Output { kRedirected, kScreen };

class BenchMachine {
 public:
  BenchMachine(const BenchDrive& drive, Output output);
  BenchMachine(const BenchMachine&) = delete;
  BenchMachine& operator=(const BenchMachine&) = delete;
  ~BenchMachine();

  pc::Machine& Machine() { return *machine_; }

  // Runs body with the error trap armed; answers false when it raised.
  bool Run(const std::function<void()>& body);

  // A kept text value holding bytes.
  vorla::Text MakeText(const std::string& bytes);

 private:
  int nullFd_ = -1;
  std::unique_ptr<pc::Machine> machine_;
  std::unique_ptr<pc::CurrentMachine> current_;
};

}  // namespace vorla_bench
