// The fault plan's triggers: which call a fault fires on.
#include "platform/pc/instruments/fault_plan.h"

#include <gtest/gtest.h>

#include "support/faults.h"

namespace {

using vorla_test::DosError;

TEST(FaultPlanTest, NthMatchingCallOnceOrFromThenOn) {
  pc::FaultPlan plan;
  plan.Add({.nth = 2, .function = 0x40, .handle = 5}, DosError(5));
  plan.Add({.nth = 3, .function = 0x3E, .persistent = true}, DosError(6));
  std::vector<std::string> fired;
  const struct {
    uint16_t function = 0;
    std::optional<uint16_t> handle = std::nullopt;
  } calls[] = {{0x40, 5}, {0x40, 6}, {0x3F, 5}, {0x40, 5}, {0x40, 5},
               {0x3E, 5}, {0x3E, 6}, {0x3E, 5}, {0x3E, 7}, {0x3D, std::nullopt}};
  for (const auto& call : calls) {
    const auto fault = plan.Consult(call.function, call.handle);
    fired.push_back(fault ? std::to_string(fault->dosError) : "-");
  }
  // The second write on handle 5 only; every close from the third on.
  EXPECT_EQ(fired, (std::vector<std::string>{"-", "-", "-", "5", "-", "-", "-", "6", "6", "-"}));
  EXPECT_EQ(plan.FiredCount(), 3u);
  plan.Clear();
  EXPECT_FALSE(plan.Armed());
  EXPECT_FALSE(plan.Consult(0x3E, 5));
  EXPECT_EQ(plan.FiredCount(), 3u);
}

TEST(FaultPlanTest, UnsetFieldsMatchEveryCall) {
  pc::FaultPlan plan;
  plan.Add({.nth = 3}, DosError(31));
  EXPECT_FALSE(plan.Consult(0x19, std::nullopt));
  EXPECT_FALSE(plan.Consult(0x3D, std::nullopt));
  EXPECT_TRUE(plan.Consult(0x4400, 1));
  EXPECT_FALSE(plan.Consult(0x3D, std::nullopt));
  // A handle trigger never matches a path call.
  plan.Add({.handle = 0}, DosError(6));
  EXPECT_FALSE(plan.Consult(0x3D, std::nullopt));
  EXPECT_TRUE(plan.Consult(0x3F, 0));
}

}  // namespace
