#include "console/number_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vorla::console::CountText;
using vorla::console::NumberText;
using vorla::console::SignedNumberText;

std::string AsString(const NumberText& text) {
  return std::string(reinterpret_cast<const char*>(text.bytes), text.length);
}

TEST(NumberTextTest, SignedValuesHaveSignPositionDigitsAndOneBlank) {
  const struct {
    int16_t value;
    const char* text;
  } cases[] = {
      {0, " 0 "},          {7, " 7 "},       {10, " 10 "},        {-1, "-1 "},
      {-9, "-9 "},         {-10, "-10 "},    {32767, " 32767 "},  {-32767, "-32767 "},
      {-32768, "-32768 "}, {1000, " 1000 "}, {-10000, "-10000 "},
  };
  for (const auto& c : cases) EXPECT_EQ(AsString(SignedNumberText(c.value)), c.text) << c.value;
}

// Counts above 16 bits take the 32-bit path before the 16-bit one; the
// digits where the two meet must come out in order, zeros included.
TEST(NumberTextTest, CountsAreUnsignedAndNeverWrap) {
  const struct {
    uint32_t value;
    const char* text;
  } cases[] = {
      {0, " 0 "},
      {1, " 1 "},
      {32767, " 32767 "},
      {32768, " 32768 "},
      {65535, " 65535 "},
      {65536, " 65536 "},
      {100000, " 100000 "},
      {655350, " 655350 "},
      {1000000, " 1000000 "},
      {4294967295u, " 4294967295 "},
  };
  for (const auto& c : cases) EXPECT_EQ(AsString(CountText(c.value)), c.text) << c.value;
}

// A count one more than the one before is counted up from its text: every
// carry through nines, a new digit, and the step from the largest count to
// 0 and on.
TEST(NumberTextTest, CountsOneAfterAnotherMatchTheirDigits) {
  for (uint32_t value = 0; value <= 100100; ++value) {
    ASSERT_EQ(AsString(CountText(value)), " " + std::to_string(value) + " ") << value;
  }
  for (const uint32_t start : {999999990u, 4294967290u}) {
    for (uint32_t value = start; value != start + 20; ++value) {
      ASSERT_EQ(AsString(CountText(value)), " " + std::to_string(value) + " ") << value;
    }
  }
}

}  // namespace
