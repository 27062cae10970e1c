// The console on the emulated screen: clearing, the pass's display at row
// 12, column 36, wrapping, new lines and scrolling, and cursor placement.
#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console_rig.h"

namespace {

using vorla::ErrorNumber;
using vorla_test::ConsoleRig;
using vorla_test::RowMarker;
using vorla_test::Screen;
using vorla_test::ScreenSetup;

const pc::CellValue kBlank{0x20, 0x07};

void ShowCount(uint32_t count) {
  vorla::SetCursor(12, 36);
  vorla::PrintText(reinterpret_cast<const uint8_t*>("DUPES:"), 6);
  vorla::PrintCount(count);
}

struct ClearCase {
  const char* name;
  ScreenSetup setup;
  uint8_t rows;
};

class ClearScreenTest : public ::testing::TestWithParam<ClearCase> {};

TEST_P(ClearScreenTest, BlanksEveryCellTheLastRowIncluded) {
  ConsoleRig rig(GetParam().setup);
  vorla::StartConsole();
  rig.FillRows("LAST");
  vorla::ClearScreen();
  const auto& s = rig.State();
  ASSERT_EQ(s.rows, GetParam().rows);
  for (uint8_t row = 0; row < s.rows; ++row) {
    for (uint8_t column = 0; column < s.columns; ++column) {
      ASSERT_EQ(rig.Display().Cell(s.page, row, column), kBlank) << int{row} << "," << int{column};
    }
  }
  EXPECT_EQ(rig.Logical(), std::make_pair(1, 1));
  EXPECT_EQ(rig.Display().HardwareCursor(), (pc::CursorPlace{0, 0}));
  EXPECT_FALSE(rig.Display().CursorVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Displays, ClearScreenTest,
    ::testing::Values(ClearCase{"Vga25", {}, 25},
                      ClearCase{"Ega43", Screen(pc::Adapter::kEga, std::nullopt, 43), 43},
                      ClearCase{"Vga50", Screen(pc::Adapter::kVga, std::nullopt, 50), 50},
                      ClearCase{"Mda", Screen(pc::Adapter::kMda), 25},
                      ClearCase{"Cga40", Screen(pc::Adapter::kCga, 1), 25}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConsoleScreenTest, DupesDisplayGrowsAtRowTwelveAndTheCursorFollowsIt) {
  ConsoleRig rig;
  vorla::StartConsole();
  vorla::ClearScreen();
  vorla::SetCursor(12, 36);
  rig.Print("DUPES: 0");
  EXPECT_EQ(rig.Text(12, 36, 8), "DUPES: 0");
  EXPECT_EQ(rig.Display().Cell(0, 11, 35).attribute, 0x07);
  EXPECT_EQ(rig.Logical(), std::make_pair(12, 44));
  // DOS output after the program's own continues where the BIOS's record says.
  EXPECT_EQ(rig.Display().Cursor(0), (pc::CursorPlace{11, 43}));

  const struct {
    uint32_t count;
    const char* text;  // from column 36
    int column;        // the logical cursor afterwards
  } steps[] = {
      {1, "DUPES: 1 ", 45},         {10, "DUPES: 10 ", 46},           {32767, "DUPES: 32767 ", 49},
      {32768, "DUPES: 32768 ", 49}, {1000000, "DUPES: 1000000 ", 51},
  };
  for (const auto& step : steps) {
    ShowCount(step.count);
    const std::string text = step.text;
    EXPECT_EQ(rig.Text(12, 36, static_cast<int>(text.size())), text) << step.count;
    EXPECT_EQ(rig.Logical(), std::make_pair(12, step.column)) << step.count;
    EXPECT_EQ(rig.Display().Cursor(0), (pc::CursorPlace{11, uint8_t(step.column - 1)}));
  }
  EXPECT_EQ(rig.Row(11), std::string(80, ' '));
  EXPECT_EQ(rig.Row(13), std::string(80, ' '));
}

// The pass's display on every kind of screen and on a page other than 0: the
// cells (character and attribute) in the segment and page the console
// adopted, the logical cursor, and the BIOS's record of the page's cursor.
struct DupesCase {
  const char* name;
  ScreenSetup setup;
  uint8_t page;
};

class DupesDisplayTest : public ::testing::TestWithParam<DupesCase> {};

TEST_P(DupesDisplayTest, LabelAndCountAtRowTwelveOnThePageInUse) {
  const DupesCase& c = GetParam();
  ConsoleRig rig(c.setup);
  rig.Display().SelectDisplayPage(c.page);
  vorla::StartConsole();
  vorla::ClearScreen();
  vorla::SetCursor(12, 36);
  rig.Print("DUPES: 0");
  for (const uint32_t count : {1u, 9u, 10u}) ShowCount(count);
  EXPECT_EQ(rig.State().page, c.page);
  EXPECT_EQ(rig.Text(12, 36, 10), "DUPES: 10 ");
  for (uint8_t column = 35; column < 45; ++column) {
    EXPECT_EQ(rig.Display().Cell(c.page, 11, column).attribute, 0x07) << int{column};
  }
  EXPECT_EQ(rig.Logical(), std::make_pair(12, 46));
  EXPECT_EQ(rig.Display().Cursor(c.page), (pc::CursorPlace{11, 45}));
  if (c.page != 0) {
    EXPECT_EQ(rig.Display().RowText(0, 11), std::string(80, ' '));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, DupesDisplayTest,
    ::testing::Values(DupesCase{"Vga", Screen(pc::Adapter::kVga), 0},
                      DupesCase{"VgaPage2", Screen(pc::Adapter::kVga), 2},
                      DupesCase{"CgaWaitingForRetrace", Screen(pc::Adapter::kCga), 0},
                      DupesCase{"CgaPage1", Screen(pc::Adapter::kCga), 1},
                      DupesCase{"Mda", Screen(pc::Adapter::kMda), 0},
                      DupesCase{"Ega43Rows", Screen(pc::Adapter::kEga, std::nullopt, 43), 0}),
    [](const ::testing::TestParamInfo<DupesCase>& info) { return std::string(info.param.name); });

// Items that fit go into video memory at once on whichever row the cursor
// moved to, a row left and come back to included, on a page other than 0:
// each lands at its cell and leaves the BIOS's cursor word after it.
TEST(ConsoleScreenTest, ItemsFollowTheCursorFromRowToRow) {
  ConsoleRig rig;
  rig.Display().SelectDisplayPage(2);
  vorla::StartConsole();
  vorla::ClearScreen();
  const struct {
    int row, column;  // SetCursor's, or 0 to print on from where the last item ended
    const char* text;
    int atRow, atColumn;  // where the text shows
  } steps[] = {
      {5, 1, "abcd", 5, 1}, {0, 0, "ef", 5, 5}, {7, 3, "ghij", 7, 3},   {7, 79, "klm", 8, 1},
      {0, 0, "no", 8, 4},   {5, 9, "pq", 5, 9}, {25, 1, "rstu", 25, 1}, {24, 80, "vw", 24, 1},
  };
  for (const auto& step : steps) {
    if (step.row != 0) {
      vorla::SetCursor(static_cast<int16_t>(step.row), static_cast<int16_t>(step.column));
    }
    rig.Print(step.text);
    const int length = static_cast<int>(std::string(step.text).size());
    EXPECT_EQ(rig.Text(step.atRow, step.atColumn, length), step.text) << step.text;
    EXPECT_EQ(rig.Logical(), std::make_pair(step.atRow, step.atColumn + length)) << step.text;
    EXPECT_EQ(rig.Display().Cursor(2),
              (pc::CursorPlace{uint8_t(step.atRow - 1), uint8_t(step.atColumn - 1 + length)}))
        << step.text;
  }
  EXPECT_EQ(rig.Display().RowText(0, 4), std::string(80, ' '));
}

// The update the pass makes for every dropped line places the hardware
// cursor once and leaves its shape alone: the cursor is already hidden.
TEST(ConsoleScreenTest, AnUpdateMakesOnePlacementAndNoShapeCall) {
  ConsoleRig rig;
  vorla::StartConsole();
  vorla::ClearScreen();
  ShowCount(1);
  const uint32_t placements = rig.Display().BiosCalls(0x02);
  const uint32_t shapes = rig.Display().BiosCalls(0x01);
  ShowCount(2);
  ShowCount(3);
  EXPECT_EQ(rig.Display().BiosCalls(0x02), placements + 2);
  EXPECT_EQ(rig.Display().BiosCalls(0x01), shapes);
  EXPECT_EQ(rig.Display().BiosCalls(0x09), 1u);  // ClearScreen's last row only
  EXPECT_FALSE(rig.Display().CursorVisible());
}

// Counting up, a negative count's magnitude loses at most one digit at a
// time: the new trailing blank covers the old last digit, and the column
// after it keeps the old trailing blank.
TEST(ConsoleScreenTest, NegativeIntegersNeverLeaveAStaleDigit) {
  ConsoleRig rig;
  vorla::StartConsole();
  const struct {
    int16_t before;
    int16_t after;
    const char* text;  // from column 36 after both
  } steps[] = {
      {32767, -32768, "DUPES:-32768 "},
      {-10000, -9999, "DUPES:-9999  "},
      {-10, -9, "DUPES:-9  "},
      {-1, 0, "DUPES: 0  "},
  };
  for (const auto& step : steps) {
    vorla::ClearScreen();
    for (const int16_t value : {step.before, step.after}) {
      vorla::SetCursor(12, 36);
      rig.Print("DUPES:");
      vorla::PrintInteger(value);
    }
    const std::string text = step.text;
    EXPECT_EQ(rig.Text(12, 36, static_cast<int>(text.size())), text) << step.after;
  }
}

TEST(ConsoleScreenTest, FortyColumnsMoveTheDisplayToTheStartOfRowThirteen) {
  ConsoleRig rig(Screen(pc::Adapter::kVga, 1));
  vorla::StartConsole();
  vorla::ClearScreen();
  ASSERT_EQ(rig.State().columns, 40);
  vorla::SetCursor(12, 36);
  rig.Print("DUPES: 0");
  EXPECT_EQ(rig.Text(13, 1, 9), "DUPES: 0 ");
  ShowCount(1);
  ShowCount(2);
  EXPECT_EQ(rig.Text(13, 1, 10), "DUPES: 2  ");
  EXPECT_EQ(rig.Logical(), std::make_pair(13, 10));
  EXPECT_EQ(rig.Row(12), std::string(40, ' '));
  EXPECT_EQ(rig.Row(14), std::string(40, ' '));
}

TEST(ConsoleScreenTest, TextEndingInTheLastColumnLeavesTheWrapPending) {
  ConsoleRig rig;
  vorla::StartConsole();
  vorla::ClearScreen();
  vorla::SetCursor(5, 75);
  rig.Print("ABCDEF");
  EXPECT_EQ(rig.Text(5, 75, 6), "ABCDEF");
  EXPECT_EQ(rig.Logical(), std::make_pair(5, 81));
  // An empty text fits anywhere and never starts a line.
  rig.Print("");
  EXPECT_EQ(rig.Logical(), std::make_pair(5, 81));
  // The line counts as full: even one character goes to the next row.
  rig.Print("G");
  EXPECT_EQ(rig.Text(6, 1, 2), "G ");
  EXPECT_EQ(rig.Logical(), std::make_pair(6, 2));
}

TEST(ConsoleScreenTest, ItemsThatDoNotFitStartANewLineUnlessTheLineIsEmpty) {
  ConsoleRig rig;
  vorla::StartConsole();
  vorla::ClearScreen();
  vorla::SetCursor(3, 75);
  rig.Print("1234567");  // six columns left
  EXPECT_EQ(rig.Text(3, 75, 6), "      ");
  EXPECT_EQ(rig.Text(4, 1, 7), "1234567");

  // From column 1 a text longer than the row is written on and wraps.
  std::string longText;
  for (int i = 0; i < 100; ++i) longText += static_cast<char>('A' + i % 26);
  vorla::SetCursor(7, 1);
  rig.Print(longText);
  EXPECT_EQ(rig.Row(7), longText.substr(0, 80));
  EXPECT_EQ(rig.Text(8, 1, 20), longText.substr(80));
  EXPECT_EQ(rig.Logical(), std::make_pair(8, 21));

  // A text of 256 bytes or more never counts as fitting: it starts a line.
  vorla::SetCursor(10, 2);
  rig.Print(std::string(256, 'z'));
  EXPECT_EQ(rig.Text(10, 2, 1), " ");
  EXPECT_EQ(rig.Row(11), std::string(80, 'z'));
  EXPECT_EQ(rig.Text(14, 1, 17), std::string(16, 'z') + " ");
}

// Bytes below 20h as a text console shows them: CR and LF start a new line,
// NUL shows nothing, every other one its glyph.
TEST(ConsoleScreenTest, ControlBytesOnTheScreen) {
  ConsoleRig rig;
  vorla::StartConsole();
  vorla::ClearScreen();
  vorla::SetCursor(3, 5);
  vorla::PrintText(reinterpret_cast<const uint8_t*>("ab\rc\0d\x07\ne"), 9);
  EXPECT_EQ(rig.Text(3, 5, 3), "ab ");
  EXPECT_EQ(rig.Text(4, 1, 4), "cd\x07 ");
  EXPECT_EQ(rig.Text(5, 1, 2), "e ");
  EXPECT_EQ(rig.Logical(), std::make_pair(5, 2));
}

TEST(ConsoleScreenTest, NewLineOnWindowBottomScrollsTheWindowButNotTheLastRow) {
  ConsoleRig rig;
  vorla::StartConsole();
  vorla::ClearScreen();
  rig.FillRows("LAST");
  vorla::SetCursor(24, 80);
  rig.Print("x");  // the last column: the wrap is pending
  rig.Print("y");
  EXPECT_EQ(rig.Text(1, 1, 3), RowMarker(2));
  EXPECT_EQ(rig.Text(23, 1, 3), RowMarker(24));
  EXPECT_EQ(rig.Text(23, 80, 1), "x");
  EXPECT_EQ(rig.Row(24), "y" + std::string(79, ' '));
  EXPECT_EQ(rig.Display().Cell(0, 23, 1), kBlank);
  EXPECT_EQ(rig.Text(25, 1, 5), "LAST.");
  EXPECT_EQ(rig.Logical(), std::make_pair(24, 2));
}

TEST(ConsoleScreenTest, NewLineOnTheLastRowLandsOnWindowBottomAfterTheScroll) {
  ConsoleRig rig;
  vorla::StartConsole();
  vorla::ClearScreen();
  rig.FillRows("LAST");
  vorla::SetCursor(25, 75);
  rig.Print("1234567");
  EXPECT_EQ(rig.Text(1, 1, 3), RowMarker(2));
  EXPECT_EQ(rig.Text(23, 1, 3), RowMarker(24));
  EXPECT_EQ(rig.Row(24), "1234567" + std::string(73, ' '));
  EXPECT_EQ(rig.Text(25, 1, 5), "LAST.");
  EXPECT_EQ(rig.Logical(), std::make_pair(24, 8));
}

TEST(ConsoleScreenTest, SetCursorRefusesEverythingOffTheScreenAndChangesNothing) {
  ConsoleRig rig;
  vorla::StartConsole();
  vorla::ClearScreen();
  vorla::SetCursor(7, 9);
  const struct {
    int16_t row;
    int16_t column;
  } refused[] = {{0, 1},   {1, 0},   {26, 1},     {1, 81},    {-1, 1},    {1, -1},
                 {256, 1}, {1, 256}, {-32768, 1}, {1, 32767}, {300, 300}, {0, 0}};
  const uint32_t placements = rig.Display().BiosCalls(0x02);
  for (const auto& c : refused) {
    EXPECT_EQ(rig.Trap([&] { vorla::SetCursor(c.row, c.column); }),
              ErrorNumber::kIllegalFunctionCall)
        << c.row << "," << c.column;
    EXPECT_EQ(rig.Logical(), std::make_pair(7, 9));
  }
  EXPECT_EQ(rig.Display().BiosCalls(0x02), placements);

  const struct {
    int16_t row;
    int16_t column;
  } accepted[] = {{1, 1}, {24, 80}, {25, 1}, {25, 80}};
  for (const auto& c : accepted) {
    EXPECT_EQ(rig.Trap([&] { vorla::SetCursor(c.row, c.column); }), std::nullopt);
    EXPECT_EQ(rig.Logical(), std::make_pair(int{c.row}, int{c.column}));
    EXPECT_EQ(rig.Display().HardwareCursor(),
              (pc::CursorPlace{uint8_t(c.row - 1), uint8_t(c.column - 1)}));
  }
}

// A place accepted once is not accepted for good: a console started anew
// on a screen of fewer rows refuses it, and a row the new screen has still
// passes.
TEST(ConsoleScreenTest, APlaceAcceptedBeforeStartConsoleIsTestedAnew) {
  {
    ConsoleRig rig(Screen(pc::Adapter::kVga, std::nullopt, 50));
    vorla::StartConsole();
    EXPECT_EQ(rig.Trap([] { vorla::SetCursor(45, 60); }), std::nullopt);
    EXPECT_EQ(rig.Trap([] { vorla::SetCursor(45, 60); }), std::nullopt);
  }
  ConsoleRig rig(Screen(pc::Adapter::kVga, 1));
  vorla::StartConsole();
  ASSERT_EQ(rig.State().rows, 25);
  for (const auto& place :
       {std::make_pair(45, 60), std::make_pair(45, 1), std::make_pair(12, 60)}) {
    EXPECT_EQ(rig.Trap([&] {
      vorla::SetCursor(static_cast<int16_t>(place.first), static_cast<int16_t>(place.second));
    }),
              ErrorNumber::kIllegalFunctionCall)
        << place.first << "," << place.second;
  }
  EXPECT_EQ(rig.Trap([] { vorla::SetCursor(12, 40); }), std::nullopt);
  EXPECT_EQ(rig.Display().HardwareCursor(), (pc::CursorPlace{11, 39}));
}

// The hidden shape is set once and then known; a blanking of the text
// window forgets it, and the shape given back at the end is not the hidden
// one, so that a placement after it hides the cursor again.
TEST(ConsoleScreenTest, TheHiddenShapeIsSetAgainOnlyOnceItIsNoLongerKnown) {
  ConsoleRig rig;
  vorla::StartConsole();
  const uint32_t before = rig.Display().BiosCalls(0x01);
  vorla::SetCursor(12, 36);
  vorla::SetCursor(12, 36);
  EXPECT_EQ(rig.Display().BiosCalls(0x01), before + 1);
  vorla::ClearScreen();
  vorla::SetCursor(12, 36);
  EXPECT_EQ(rig.Display().BiosCalls(0x01), before + 2);
  vorla::RestoreConsole();
  EXPECT_TRUE(rig.Display().CursorVisible());
  vorla::SetCursor(12, 36);
  EXPECT_EQ(rig.Display().BiosCalls(0x01), before + 4);
  EXPECT_FALSE(rig.Display().CursorVisible());
}

// A refused call before the screen was first used does not adopt the
// display either: a graphics mode stays as it was.
TEST(ConsoleScreenTest, ARefusedFirstCallLeavesTheDisplayAlone) {
  ConsoleRig rig(Screen(pc::Adapter::kVga, 0x12));
  vorla::StartConsole();
  EXPECT_EQ(rig.Trap([] { vorla::SetCursor(26, 1); }), ErrorNumber::kIllegalFunctionCall);
  EXPECT_EQ(rig.Display().Mode(), 0x12);
  EXPECT_FALSE(rig.State().started);
  EXPECT_EQ(rig.Trap([] { vorla::SetCursor(12, 41); }), std::nullopt);
  EXPECT_EQ(rig.Display().Mode(), 3);
}

}  // namespace
