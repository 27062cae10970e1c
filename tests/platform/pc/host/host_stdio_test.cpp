// Redirected standard output as the host keeps it: the bytes of every write
// reach the output in order, whole, whichever way a write takes into the
// buffer (a few bytes inline, more or a buffer near its end through the
// call) and wherever the buffer fills.
#include <gtest/gtest.h>

#include <string>

#include "platform/pc/host/host_stdio.h"
#include "platform/tuning.h"

namespace vorla_test::host {
namespace {

TEST(HostStdio, WritesOfEveryLengthArriveWholeAcrossTheBufferEnd) {
  pc::HostStdio stdio;
  stdio.Attach(-1, -1, false, false);  // captured, no descriptor
  std::string expected;
  // Lengths 0 to 40 over and over, each write's bytes its own: the buffer
  // fills at a different length each time round.
  const size_t total = 3 * platform::tuning::kOutputBufferBytes + 77;
  for (size_t round = 0; expected.size() < total; ++round) {
    const size_t length = round % 41;
    std::string bytes;
    for (size_t i = 0; i < length; ++i) bytes += static_cast<char>('!' + (round + i) % 90);
    stdio.WriteOutput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    expected += bytes;
  }
  stdio.Flush();
  ASSERT_EQ(stdio.Captured().size(), expected.size());
  EXPECT_TRUE(stdio.Captured() == expected);
  EXPECT_EQ(stdio.OutputError(), 0);
}

}  // namespace
}  // namespace vorla_test::host
