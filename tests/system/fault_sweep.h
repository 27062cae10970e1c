// The fault sweep: a whole run for every DOS call of a clean run and every
// answer that call can meet, then for every second fault inside the error
// handler's closing, each checked against the invariants the program
// promises its user. The drive is a host directory, or what a RunDrive
// makes of it (a disk image).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/whole_run.h"

namespace vorla_test::system {

struct SweepFixture {
  std::string name;
  std::string route;
  std::optional<std::string> staleNewFile = std::nullopt;  // left by an earlier run
  uint8_t dosMajor = 5;
  uint8_t dosMinor = 0;
};

struct SweepReport {
  uint64_t runs = 0;
  uint64_t faults = 0;  // faults that fired and were checked
  std::vector<std::string> failures;
};

// Every single fault of the fixture's clean run.
SweepReport SweepSingleFaults(const SweepFixture& fixture, RunDrive* drive = nullptr);

// Every pair: a fault during the run that the error handler traps, and a
// second one at any call the handler's closing makes in that run; or, when
// the clean run itself ends in the handler, a fault there and a second one
// in the closing at the end that follows its report.
SweepReport SweepDoubleFaults(const SweepFixture& fixture, RunDrive* drive = nullptr);

}  // namespace vorla_test::system
