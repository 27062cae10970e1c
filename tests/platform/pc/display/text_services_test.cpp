// Scrolling, writing characters, cursor words and pages, and the teletype
// output of the console device.
#include <gtest/gtest.h>

#include <string>

#include "display_rig.h"

namespace vorla_test::display {
namespace {

using pc::Adapter;
namespace bios = platform::bios;

// Fills every row of page 0 with its own letter ('A' for row 0) and an
// attribute of the row number.
void FillRows(pc::Display& display) {
  for (uint8_t row = 0; row < display.Rows(); ++row) {
    const std::string text(display.Columns(), static_cast<char>('A' + row));
    bios::StoreCells(0xB800, static_cast<uint16_t>(row * display.Columns() * 2),
                     reinterpret_cast<const uint8_t*>(text.data()), display.Columns(), row);
  }
}

char Letter(pc::Display& display, uint8_t row, uint8_t column) {
  return static_cast<char>(display.Cell(0, row, column).character);
}

TEST(ScrollUp, MovesTheRectangleAndBlanksTheLinesComingIn) {
  DisplayRig rig(Adapter::kCga);
  pc::Display& display = rig.Display();
  FillRows(display);
  bios::ScrollUp(1, 0x1F, 2, 10, 5, 20);
  for (uint8_t row = 0; row < 8; ++row) {
    for (uint8_t column = 8; column < 23; ++column) {
      const bool inside = row >= 2 && row <= 5 && column >= 10 && column <= 20;
      pc::CellValue expected{static_cast<uint8_t>('A' + row), row};
      if (inside && row < 5) expected = {static_cast<uint8_t>('A' + row + 1), uint8_t(row + 1)};
      if (inside && row == 5) expected = {' ', 0x1F};
      ASSERT_EQ(display.Cell(0, row, column), expected) << int{row} << "," << int{column};
    }
  }
}

TEST(ScrollUp, BlanksWholeRectangleAndClampsToTheScreen) {
  struct Case {
    uint8_t lines, top, bottom, right;
    uint8_t blankFrom, blankTo;  // rows blanked in columns 0..right
  };
  const Case cases[] = {
      {0, 3, 6, 79, 3, 6},        // AL = 0 blanks the rectangle
      {9, 3, 6, 79, 3, 6},        // more lines than the rectangle has
      {0, 20, 200, 255, 20, 24},  // bottom and right beyond the screen
      {2, 23, 99, 79, 23, 24},    // scrolling the last rows
  };
  for (const Case& c : cases) {
    DisplayRig rig(Adapter::kVga);
    pc::Display& display = rig.Display();
    FillRows(display);
    bios::ScrollUp(c.lines, 0x07, c.top, 0, c.bottom, c.right);
    for (uint8_t row = 0; row < 25; ++row) {
      const bool blank = row >= c.blankFrom && row <= c.blankTo;
      ASSERT_EQ(display.RowText(0, row),
                std::string(80, blank ? ' ' : static_cast<char>('A' + row)))
          << "row " << int{row} << " lines " << int{c.lines};
    }
  }
}

TEST(ScrollUp, ActsOnTheActivePageOnly) {
  DisplayRig rig(Adapter::kVga);
  pc::Display& display = rig.Display();
  FillRows(display);
  const uint8_t text[] = {'p'};
  bios::StoreCells(0xB800, 0x1000 + 2 * 80, text, 1, 0x07);  // page 1, row 1
  bios::SelectDisplayPage(1);
  bios::ScrollUp(1, 0x07, 0, 0, 24, 79);
  EXPECT_EQ(display.Cell(1, 0, 0).character, 'p');
  EXPECT_EQ(Letter(display, 0, 0), 'A');
}

TEST(WriteCharacters, RepeatsFromTheCursorOfTheGivenPageWithoutMovingIt) {
  DisplayRig rig(Adapter::kVga);
  pc::Display& display = rig.Display();
  bios::SetCursorPosition(0, 3, 77);
  bios::WriteCharacters('x', 0, 0x2E, 5);
  EXPECT_EQ(display.RowText(0, 3).substr(76), " xxx");
  EXPECT_EQ(display.RowText(0, 4).substr(0, 3), "xx ");
  EXPECT_EQ(display.Cell(0, 4, 1), (pc::CellValue{'x', 0x2E}));
  EXPECT_EQ(display.Cursor(0), (pc::CursorPlace{3, 77}));

  bios::SetCursorPosition(2, 10, 0);
  bios::WriteCharacters('z', 2, 0x07, 1);
  EXPECT_EQ(display.Cell(2, 10, 0).character, 'z');
  EXPECT_EQ(display.Cell(0, 10, 0).character, ' ');
}

TEST(Cursor, WordsPagesAndTheHardwareCursor) {
  DisplayRig rig(Adapter::kVga);
  pc::Display& display = rig.Display();
  bios::SetCursorPosition(0, 11, 35);
  bios::SetCursorPosition(2, 5, 7);
  EXPECT_EQ(display.BiosWord(0x50), 0x0B23);
  EXPECT_EQ(display.BiosWord(0x54), 0x0507);
  EXPECT_EQ(display.HardwareCursor(), (pc::CursorPlace{11, 35}));  // page 2 is not shown

  bios::StoreWord(0x0040, 0x0050, 0x0B2C);  // the program's own cursor word
  EXPECT_EQ(display.HardwareCursor(), (pc::CursorPlace{11, 35}));
  EXPECT_EQ(bios::GetCursor(0).column, 0x2C);

  bios::SelectDisplayPage(2);
  EXPECT_EQ(display.ActivePage(), 2);
  EXPECT_EQ(display.DisplayedPage(), 2);
  EXPECT_EQ(display.BiosWord(0x4E), 0x2000);
  EXPECT_EQ(display.HardwareCursor(), (pc::CursorPlace{5, 7}));
  EXPECT_EQ(bios::GetVideoMode().page, 2);

  bios::SelectDisplayPage(8);  // no such page
  EXPECT_EQ(display.ActivePage(), 2);

  bios::SetCursorShape(0x2707);
  EXPECT_FALSE(display.CursorVisible());
  EXPECT_EQ(bios::GetCursor(2).shape, 0x2707);
  bios::SetCursorShape(0x0607);
  EXPECT_TRUE(display.CursorVisible());
}

// The CRT controller takes the cursor's address at the placement: a later
// store of the columns or the page start, by any way into the data area,
// leaves the hardware cursor where it is, and the next placement uses them.
TEST(Cursor, PlacedCursorKeepsItsAddressThroughLaterStoresOfColumnsAndPageStart) {
  struct Case {
    const char* what = nullptr;
    uint16_t segment = 0;
    uint16_t offset = 0;
    uint16_t value = 0;
    pc::CursorPlace next;  // where a placement at row 1, column 2 then shows
  };
  const Case cases[] = {
      {"columns", 0x0040, 0x004A, 40, {0, 42}},
      {"mode and columns as one word", 0x0040, 0x0049, 0x2803, {0, 42}},
      {"page start", 0x0040, 0x004E, 0x00A0, {2, 2}},
      {"columns through segment 0", 0x0000, 0x044A, 40, {0, 42}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DisplayRig rig(Adapter::kVga);
    pc::Display& display = rig.Display();
    bios::SetCursorPosition(0, 11, 35);
    bios::StoreWord(c.segment, c.offset, c.value);
    EXPECT_EQ(display.HardwareCursor(), (pc::CursorPlace{11, 35}));
    EXPECT_TRUE(display.CursorVisible());
    bios::SetCursorPosition(0, 1, 2);
    EXPECT_EQ(display.HardwareCursor(), c.next);
  }
  // A row of cells stored across the columns takes the slow way too.
  DisplayRig rig(Adapter::kVga);
  bios::SetCursorPosition(0, 11, 35);
  const uint8_t columns[] = {40};
  bios::StoreCells(0x0040, 0x004A, columns, 1, 0);
  EXPECT_EQ(rig.Display().BiosByte(0x4A), 40);
  EXPECT_EQ(rig.Display().HardwareCursor(), (pc::CursorPlace{11, 35}));
}

TEST(Cursor, MdaHasOnePage) {
  DisplayRig rig(Adapter::kMda);
  bios::SelectDisplayPage(1);
  EXPECT_EQ(rig.Display().ActivePage(), 0);
  bios::SelectDisplayPage(0);
  EXPECT_EQ(rig.Display().ActivePage(), 0);
}

// The console device writes at the active page's BIOS cursor.
void Type(pc::Machine& machine, const std::string& bytes) {
  machine.WriteStandardOutput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(Teletype, ControlCodesAndWrapping) {
  DisplayRig rig(Adapter::kVga, {}, 25, true);
  pc::Display& display = rig.Display();
  bios::SetCursorPosition(0, 4, 0);
  Type(rig.Machine(), "\r\nError\x07 5X\b6\r\n");
  EXPECT_EQ(display.RowText(0, 5).substr(0, 10), "Error 56  ");
  EXPECT_EQ(display.Cell(0, 5, 0).attribute, 0x07);
  EXPECT_EQ(display.Bells(), 1u);
  EXPECT_EQ(display.Cursor(0), (pc::CursorPlace{6, 0}));
  EXPECT_EQ(display.HardwareCursor(), (pc::CursorPlace{6, 0}));

  // Backspace stops at column 0; a full row wraps to the next.
  Type(rig.Machine(), "\b" + std::string(81, 'w'));
  EXPECT_EQ(display.RowText(0, 6), std::string(80, 'w'));
  EXPECT_EQ(display.RowText(0, 7).substr(0, 2), "w ");
  EXPECT_EQ(display.Cursor(0), (pc::CursorPlace{7, 1}));
}

TEST(Teletype, KeepsTheCellAttributeAndScrollsTheWholeScreen) {
  DisplayRig rig(Adapter::kVga, {}, 50, true);
  pc::Display& display = rig.Display();
  FillRows(display);
  bios::SetCursorPosition(0, 49, 3);
  Type(rig.Machine(), "z\n");
  EXPECT_EQ(Letter(display, 0, 0), 'B');  // row 'A' went off the top
  EXPECT_EQ(display.RowText(0, 48).substr(0, 5), "rrrzr");
  EXPECT_EQ(display.Cell(0, 48, 3).attribute, 49);
  EXPECT_EQ(display.RowText(0, 49), std::string(80, ' '));
  EXPECT_EQ(display.Cell(0, 49, 0).attribute, 49);  // the attribute at the cursor
  EXPECT_EQ(display.Cursor(0), (pc::CursorPlace{49, 4}));
}

TEST(Teletype, WritesOnTheActivePage) {
  DisplayRig rig(Adapter::kCga, {}, 25, true);
  bios::SelectDisplayPage(3);
  bios::SetCursorPosition(3, 2, 2);
  Type(rig.Machine(), "pg");
  EXPECT_EQ(rig.Display().RowText(3, 2).substr(0, 5), "  pg ");
  EXPECT_EQ(rig.Display().RowText(0, 2), std::string(80, ' '));
}

TEST(Teletype, RedirectedOutputLeavesTheScreenAlone) {
  DisplayRig rig(Adapter::kVga);
  Type(rig.Machine(), "Error 61\r\n");
  rig.Machine().stdio.Flush();
  EXPECT_EQ(rig.Machine().stdio.Captured(), "Error 61\r\n");
  EXPECT_EQ(rig.Display().RowText(0, 0), std::string(80, ' '));
}

}  // namespace
}  // namespace vorla_test::display
