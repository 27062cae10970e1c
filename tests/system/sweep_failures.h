// A sweep's broken invariants as test failures, the first 25 of them each
// on its own and the rest as a count, so one fault does not bury the log.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "system/fault_sweep.h"

namespace vorla_test::system {

inline void AddSweepFailures(const SweepReport& report) {
  constexpr size_t kShown = 25;
  size_t shown = 0;
  for (const std::string& failure : report.failures) {
    if (++shown > kShown) {
      ADD_FAILURE() << "... and " << report.failures.size() - kShown << " more";
      break;
    }
    ADD_FAILURE() << failure;
  }
}

}  // namespace vorla_test::system
