// Printed text going to a redirected standard output instead of the screen.
#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console_rig.h"

namespace {

using vorla_test::ConsoleRig;
using vorla_test::ScreenSetup;

ScreenSetup Redirected() {
  ScreenSetup setup;
  setup.redirected = true;
  return setup;
}

TEST(RedirectedOutputTest, ItemsRunTogetherWithCrLfOnlyBeforeOneThatWouldPassTheLastColumn) {
  ConsoleRig rig(Redirected());
  vorla::StartConsole();
  ASSERT_TRUE(vorla::OutputRedirected());
  rig.FillRows("LAST");
  rig.Machine().calls.Clear();
  vorla::ClearScreen();
  vorla::SetCursor(12, 36);
  rig.Print("DUPES: 0");
  for (uint32_t count = 1; count <= 9; ++count) {
    vorla::SetCursor(12, 36);
    rig.Print("DUPES:");
    vorla::PrintCount(count);
  }
  // 8 bytes, then 9 for each count: the eighth count ends in column 80.
  std::string expected = "DUPES: 0";
  for (int count = 1; count <= 8; ++count) expected += "DUPES: " + std::to_string(count) + " ";
  expected += "\r\nDUPES: 9 ";
  EXPECT_EQ(rig.Output(), expected);
  EXPECT_EQ(rig.State().outputColumn, 10);

  // The screen is cleared all the same and shows none of it.
  EXPECT_EQ(rig.Row(12), std::string(80, ' '));
  EXPECT_EQ(rig.Row(25), std::string(80, ' '));
  // One byte per call of function 40h on handle 1.
  size_t writes = 0;
  for (const pc::DosCall& call : rig.Machine().calls.Calls()) {
    if (call.function != 0x40) continue;
    ++writes;
    EXPECT_EQ(call.handle, 1);
    EXPECT_EQ(call.count, 1);
  }
  EXPECT_EQ(writes, expected.size());
}

TEST(RedirectedOutputTest, CrAndLfBecomeCrLfAndNulIsDropped) {
  ConsoleRig rig(Redirected());
  vorla::StartConsole();
  vorla::PrintText(reinterpret_cast<const uint8_t*>("ab\rc\nd\0e"), 8);
  EXPECT_EQ(rig.Output(), "ab\r\nc\r\nde");
  EXPECT_EQ(rig.State().outputColumn, 3);
  // The column counts from there: 78 bytes still fit, one more does not.
  rig.Print(std::string(78, 'x'));
  rig.Print("y");
  EXPECT_EQ(rig.Output(), "ab\r\nc\r\nde" + std::string(78, 'x') + "\r\ny");
  // The screen was never used.
  EXPECT_FALSE(rig.State().started);
}

// A text longer than the screen is wide is written from the start of a line
// and not broken; the next item takes a new line, however long the first.
TEST(RedirectedOutputTest, ALongTextIsNotBrokenAndTheNextItemTakesANewLine) {
  ConsoleRig rig(Redirected());
  vorla::StartConsole();
  const std::string longText(300, 'L');
  rig.Print(longText);
  rig.Print("z");
  vorla::PrintInteger(-5);
  EXPECT_EQ(rig.Output(), longText + "\r\nz-5 ");
}

// An item as wide as the line or wider, after a line already begun: a new
// line first, then the column counts the whole item up to its stop at 255,
// and the next item takes a new line of its own.
TEST(RedirectedOutputTest, AWideItemAfterABegunLineStartsANewOneAndTheColumnStopsAt255) {
  struct Case {
    size_t width;
    int column;  // after the wide item
  };
  for (const Case& c : {Case{80, 81}, Case{81, 82}, Case{200, 201}, Case{253, 254}, Case{254, 255},
                        Case{255, 255}, Case{300, 255}}) {
    SCOPED_TRACE(c.width);
    ConsoleRig rig(Redirected());
    vorla::StartConsole();
    rig.Print("ab");
    const std::string wide(c.width, 'w');
    vorla::PrintPrintableText(reinterpret_cast<const uint8_t*>(wide.data()),
                              static_cast<uint16_t>(wide.size()));
    EXPECT_EQ(rig.State().outputColumn, c.column);
    vorla::PrintCount(7);
    EXPECT_EQ(rig.Output(), "ab\r\n" + wide + "\r\n 7 ");
    EXPECT_EQ(rig.State().outputColumn, 4);
  }
}

}  // namespace
