// Adopting the display at start-up, the first use of the screen, and giving
// the cursor, the page and Ctrl-Break checking back at the end.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "console/console.h"
#include "console_rig.h"

namespace {

using vorla_test::ConsoleRig;
using vorla_test::RowMarker;
using vorla_test::Screen;
using vorla_test::ScreenSetup;

constexpr std::array<uint8_t, 17> kColourPalette = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05,
                                                    0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B,
                                                    0x3C, 0x3D, 0x3E, 0x3F, 0x00};
constexpr std::array<uint8_t, 17> kMonochromePalette = {0x00, 0x08, 0x08, 0x08, 0x08, 0x08,
                                                        0x08, 0x08, 0x10, 0x18, 0x18, 0x18,
                                                        0x18, 0x18, 0x18, 0x18, 0x00};

// The pass's use of the console, up to one dropped line.
void RunDisplay() {
  vorla::ClearScreen();
  vorla::SetCursor(12, 36);
  vorla::PrintText(reinterpret_cast<const uint8_t*>("DUPES: 0"), 8);
  vorla::SetCursor(12, 36);
  vorla::PrintText(reinterpret_cast<const uint8_t*>("DUPES:"), 6);
  vorla::PrintCount(1);
}

struct AdoptCase {
  const char* name;
  ScreenSetup setup;
  uint8_t mode;  // the console's text mode
  uint8_t columns;
  uint8_t rows;
  bool modeSet;                            // FirstUse sets the mode
  uint16_t segment;                        // text memory
  const std::array<uint8_t, 17>* palette;  // loaded at first use, or none
};

class AdoptDisplayTest : public ::testing::TestWithParam<AdoptCase> {};

TEST_P(AdoptDisplayTest, ChoosesTheTextModeAndWritesWhereTheDisplayShows) {
  const AdoptCase& c = GetParam();
  ConsoleRig rig(c.setup);
  const uint8_t foundMode = rig.Display().Mode();
  vorla::StartConsole();
  const auto& s = rig.State();
  EXPECT_EQ(s.columns, c.columns);
  EXPECT_EQ(s.rows, c.rows);
  EXPECT_EQ(s.windowBottom, c.rows - 1);
  EXPECT_EQ(s.videoSegment, c.segment);
  EXPECT_EQ(s.waitForRetrace, c.setup.adapter == pc::Adapter::kCga);
  // Start-up changes nothing on the display.
  EXPECT_EQ(rig.Display().Mode(), foundMode);
  EXPECT_EQ(rig.Display().BiosCalls(0x00), 0u);

  RunDisplay();
  vorla::RestoreConsole();
  EXPECT_EQ(rig.Display().BiosCalls(0x00), c.modeSet ? 1u : 0u);
  EXPECT_EQ(rig.Display().Mode(), c.mode);
  EXPECT_EQ(rig.Display().Rows(), c.rows);
  const bool narrow = c.columns == 40;
  const int row = narrow ? 13 : 12;
  const int column = narrow ? 1 : 36;
  EXPECT_EQ(rig.Text(row, column, 9), "DUPES: 1 ");
  EXPECT_EQ(rig.Display().Cell(0, uint8_t(row - 1), uint8_t(column - 1)).attribute, 0x07);
  EXPECT_EQ(rig.Display().HardwareCursor(),
            (pc::CursorPlace{uint8_t(row - 1), uint8_t(column + 8)}));
  EXPECT_TRUE(rig.Display().CursorVisible());
  if (c.palette != nullptr) {
    EXPECT_EQ(rig.Display().PaletteLoads(), 1u);
    EXPECT_EQ(rig.Display().Palette(), *c.palette);
  } else {
    EXPECT_EQ(rig.Display().BiosCalls(0x10), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Displays, AdoptDisplayTest,
    ::testing::Values(
        AdoptCase{"Vga80", {}, 3, 80, 25, false, 0xB800, &kColourPalette},
        AdoptCase{"Vga40", Screen(pc::Adapter::kVga, 1), 1, 40, 25, false, 0xB800, &kColourPalette},
        AdoptCase{"VgaGraphics", Screen(pc::Adapter::kVga, 0x12), 3, 80, 25, true, 0xB800,
                  &kColourPalette},
        AdoptCase{"Vga43", Screen(pc::Adapter::kVga, std::nullopt, 43), 3, 80, 43, false, 0xB800,
                  &kColourPalette},
        AdoptCase{"Vga50", Screen(pc::Adapter::kVga, std::nullopt, 50), 3, 80, 50, false, 0xB800,
                  &kColourPalette},
        AdoptCase{"VgaMonochrome", Screen(pc::Adapter::kVga, 7), 7, 80, 25, false, 0xB000,
                  &kMonochromePalette},
        AdoptCase{"Ega43", Screen(pc::Adapter::kEga, std::nullopt, 43), 3, 80, 43, false, 0xB800,
                  &kColourPalette},
        AdoptCase{"EgaGraphics", Screen(pc::Adapter::kEga, 0x10), 3, 80, 25, true, 0xB800,
                  &kColourPalette},
        AdoptCase{"EgaMonochrome", Screen(pc::Adapter::kEga, 7), 7, 80, 25, false, 0xB000,
                  &kMonochromePalette},
        AdoptCase{"Mda", Screen(pc::Adapter::kMda), 7, 80, 25, false, 0xB000, nullptr},
        AdoptCase{"Cga80", Screen(pc::Adapter::kCga), 3, 80, 25, false, 0xB800, nullptr},
        AdoptCase{"CgaGraphics80", Screen(pc::Adapter::kCga, 6), 3, 80, 25, true, 0xB800, nullptr},
        AdoptCase{"CgaBlackAndWhite40", Screen(pc::Adapter::kCga, 0), 0, 40, 25, false, 0xB800,
                  nullptr},
        AdoptCase{"Mcga", Screen(pc::Adapter::kMcga), 3, 80, 25, false, 0xB800, nullptr},
        AdoptCase{"McgaGraphics", Screen(pc::Adapter::kMcga, 0x11), 3, 80, 25, true, 0xB800,
                  nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// A screen of 43 or 50 rows moves the last row and the page layout: the
// last row is addressable, the row after it is not, and text on it lands in
// that row's cells.
TEST(StartConsoleTest, TallScreensAddressTheirOwnLastRow) {
  for (const uint8_t rows : {43, 50}) {
    ConsoleRig rig(Screen(pc::Adapter::kVga, std::nullopt, rows));
    vorla::StartConsole();
    vorla::ClearScreen();
    EXPECT_EQ(rig.Trap([&] { vorla::SetCursor(rows, 1); }), std::nullopt);
    rig.Print("bottom");
    EXPECT_EQ(rig.Display().RowText(0, uint8_t(rows - 1)).substr(0, 6), "bottom");
    EXPECT_EQ(rig.Trap([&] { vorla::SetCursor(int16_t(rows + 1), 1); }),
              vorla::ErrorNumber::kIllegalFunctionCall);
  }
}

TEST(StartConsoleTest, GivesBackPageShapeAndCtrlBreakChecking) {
  ConsoleRig rig;
  rig.Machine().process.breakChecking = 1;
  rig.Display().SelectDisplayPage(2);
  rig.Display().SetCursorPosition(2, 4, 10);
  rig.Display().SetCursorShape(0x0B0C);
  vorla::StartConsole();
  EXPECT_EQ(rig.Machine().process.breakChecking, 0);
  EXPECT_EQ(rig.State().page, 2);
  EXPECT_EQ(rig.Logical(), std::make_pair(5, 11));

  RunDisplay();
  EXPECT_FALSE(rig.Display().CursorVisible());
  EXPECT_EQ(rig.Display().RowText(2, 11).substr(35, 9), "DUPES: 1 ");
  EXPECT_EQ(rig.Display().RowText(0, 11), std::string(80, ' '));
  EXPECT_EQ(rig.Display().Cursor(2), (pc::CursorPlace{11, 44}));

  vorla::RestoreConsole();
  EXPECT_EQ(rig.Machine().process.breakChecking, 1);
  EXPECT_EQ(rig.Display().ActivePage(), 2);
  EXPECT_EQ(rig.Display().DisplayedPage(), 2);
  EXPECT_EQ(rig.Display().CursorShape(), 0x0B0C);
  EXPECT_TRUE(rig.Display().CursorVisible());
  EXPECT_EQ(rig.Display().HardwareCursor(), (pc::CursorPlace{11, 44}));
}

// A cursor that shows nothing at start-up is not what the user gets back.
TEST(StartConsoleTest, AHiddenStartUpShapeComesBackAsTheDefaultUnderline) {
  const struct {
    pc::Adapter adapter;
    uint16_t found;
    uint16_t restored;
  } cases[] = {
      {pc::Adapter::kVga, 0x2000, 0x0707}, {pc::Adapter::kVga, 0x2707, 0x0707},
      {pc::Adapter::kVga, 0x0D0C, 0x0707}, {pc::Adapter::kVga, 0x0E0F, 0x0E0F},
      {pc::Adapter::kMda, 0x2000, 0x0C0C}, {pc::Adapter::kMda, 0x0B0C, 0x0B0C},
  };
  for (const auto& c : cases) {
    ConsoleRig rig(Screen(c.adapter));
    rig.Display().SetCursorShape(c.found);
    vorla::StartConsole();
    vorla::ClearScreen();
    vorla::RestoreConsole();
    EXPECT_EQ(rig.Display().CursorShape(), c.restored) << std::hex << c.found;
  }
}

// Without any use of the screen, the end step only gives Ctrl-Break back.
TEST(StartConsoleTest, AnUnusedConsoleLeavesTheDisplayUntouched) {
  ConsoleRig rig(Screen(pc::Adapter::kVga, 0x12));
  rig.Machine().process.breakChecking = 1;
  vorla::StartConsole();
  vorla::RestoreConsole();
  EXPECT_EQ(rig.Machine().process.breakChecking, 1);
  EXPECT_EQ(rig.Display().Mode(), 0x12);
  for (const uint8_t function : {0x00, 0x01, 0x02, 0x05, 0x06, 0x09, 0x10}) {
    EXPECT_EQ(rig.Display().BiosCalls(function), 0u) << int{function};
  }
}

// Text goes on where the cursor stood; from the last row the text window
// scrolls first and the cursor starts one row higher, in its column.
TEST(StartConsoleTest, TheLogicalCursorStartsAtTheHardwareCursor) {
  {
    ConsoleRig rig;
    vorla::StartConsole();
    rig.FillRows("LAST");
    rig.Display().SetCursorPosition(0, 9, 4);
    vorla::StartConsole();
    rig.Print("here");
    EXPECT_EQ(rig.Text(10, 1, 9), "R10.here.");
    EXPECT_EQ(rig.Text(1, 1, 3), RowMarker(1));
  }
  {
    ConsoleRig rig;
    vorla::StartConsole();
    rig.FillRows("LAST");
    rig.Display().SetCursorPosition(0, 24, 10);
    vorla::StartConsole();
    EXPECT_EQ(rig.Logical(), std::make_pair(24, 11));
    EXPECT_EQ(rig.Text(1, 1, 3), RowMarker(1));  // nothing scrolled yet
    rig.Print("X");
    EXPECT_EQ(rig.Text(1, 1, 3), RowMarker(2));
    EXPECT_EQ(rig.Text(23, 1, 3), RowMarker(24));
    EXPECT_EQ(rig.Row(24), std::string(10, ' ') + "X" + std::string(69, ' '));
    EXPECT_EQ(rig.Text(25, 1, 5), "LAST.");
  }
}

// A mode set starts the screen afresh: the cursor where it stood no longer
// means anything, and the text starts at the top.
TEST(StartConsoleTest, AModeSetStartsTheCursorAtTheTop) {
  ConsoleRig rig(Screen(pc::Adapter::kCga, 4));
  rig.Display().SetCursorPosition(0, 24, 10);
  vorla::StartConsole();
  EXPECT_EQ(rig.Logical(), std::make_pair(1, 1));
  rig.Print("top");
  EXPECT_EQ(rig.Display().Mode(), 1);  // mode 4 has 40 columns
  EXPECT_EQ(rig.Text(1, 1, 3), "top");
  EXPECT_EQ(rig.Display().BiosCalls(0x06), 0u);
}

}  // namespace
