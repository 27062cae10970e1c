// Each adapter answers the identification services the way its BIOS does,
// decodes its own video memory and has its own modes and pages.
#include <gtest/gtest.h>

#include <vector>

#include "display_rig.h"

namespace vorla_test::display {
namespace {

using pc::Adapter;
namespace bios = platform::bios;

// Runs the emulated display adapters through the BIOS video calls and checks what the calls answer
// and what lands in video memory, the BIOS data area and the status ports. Each test builds a
// DisplayRig first, because the bios functions take no machine argument and act on the current
// one. It then makes its calls and compares the answers with state read directly from pc::Display.
// One table drives the parameterised identification test; the other tests loop over local cases or
// walk one sequence of calls.
struct AnswerCase {
  const char* name;
  DisplaySetup setup;
  // Function 0Fh.
  uint8_t mode, columns;
  // Function 11h/30h with DL preset to 18h.
  uint8_t fontDl;
  // Function 1Ah: AL and BL.
  uint8_t combinationAl, activeDisplay;
  // Function 12h/10h: BH and BL.
  uint8_t egaBh, egaBl;
  // Whether the adapter accepts a load of all 17 palette registers. In the table this goes with an
  // egaBl of 0x03.
  bool paletteTaken;
};

// An empty mode expects 07h on the MDA and 03h elsewhere. A request the adapter cannot meet is
// dropped: a CGA asked for 13h comes up in 03h, an EGA asked for 50 rows keeps 25. The DL answer
// is rows minus one, so 43 rows give 42. As 24 equals the preset 18h, only the rows with 42, 49
// and 29 prove that the call changed DL.
const AnswerCase kAnswers[] = {
    {"mda", {Adapter::kMda, {}, 25}, 0x07, 80, 0x18, 0x00, 0x00, 0, 0x10, false},
    {"mda_asked_for_colour", {Adapter::kMda, 0x03, 25}, 0x07, 80, 0x18, 0, 0, 0, 0x10, false},
    {"cga", {Adapter::kCga, {}, 25}, 0x03, 80, 0x18, 0, 0, 0, 0x10, false},
    {"cga_40_columns", {Adapter::kCga, 0x01, 25}, 0x01, 40, 0x18, 0, 0, 0, 0x10, false},
    {"cga_graphics", {Adapter::kCga, 0x06, 25}, 0x06, 80, 0x18, 0, 0, 0, 0x10, false},
    {"cga_no_43_rows", {Adapter::kCga, {}, 43}, 0x03, 80, 0x18, 0, 0, 0, 0x10, false},
    {"cga_lacks_mode_13h", {Adapter::kCga, 0x13, 25}, 0x03, 80, 0x18, 0, 0, 0, 0x10, false},
    {"ega", {Adapter::kEga, {}, 25}, 0x03, 80, 24, 0, 0, 0, 0x03, true},
    {"ega_43_rows", {Adapter::kEga, {}, 43}, 0x03, 80, 42, 0, 0, 0, 0x03, true},
    {"ega_no_50_rows", {Adapter::kEga, {}, 50}, 0x03, 80, 24, 0, 0, 0, 0x03, true},
    {"ega_monochrome", {Adapter::kEga, 0x07, 25}, 0x07, 80, 24, 0, 0, 1, 0x03, true},
    {"vga", {Adapter::kVga, {}, 25}, 0x03, 80, 24, 0x1A, 0x08, 0, 0x03, true},
    {"vga_43_rows", {Adapter::kVga, {}, 43}, 0x03, 80, 42, 0x1A, 0x08, 0, 0x03, true},
    {"vga_50_rows", {Adapter::kVga, {}, 50}, 0x03, 80, 49, 0x1A, 0x08, 0, 0x03, true},
    {"vga_monochrome", {Adapter::kVga, 0x07, 25}, 0x07, 80, 24, 0x1A, 0x07, 1, 0x03, true},
    {"vga_mode_12h", {Adapter::kVga, 0x12, 25}, 0x12, 80, 29, 0x1A, 0x08, 0, 0x03, true},
    {"vga_mode_13h", {Adapter::kVga, 0x13, 25}, 0x13, 40, 24, 0x1A, 0x08, 0, 0x03, true},
    {"mcga", {Adapter::kMcga, {}, 25}, 0x03, 80, 24, 0x1A, 0x0C, 0, 0x10, false},
    {"mcga_no_50_rows", {Adapter::kMcga, {}, 50}, 0x03, 80, 24, 0x1A, 0x0C, 0, 0x10, false},
    {"mcga_mode_13h", {Adapter::kMcga, 0x13, 25}, 0x13, 40, 24, 0x1A, 0x0C, 0, 0x10, false},
};

class AdapterAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AdapterAnswers, IdentificationServices) {
  const AnswerCase& c = GetParam();
  DisplayRig rig(c.setup);
  const bios::VideoModeAnswer mode = bios::GetVideoMode();
  EXPECT_EQ(mode.mode, c.mode);
  EXPECT_EQ(mode.columns, c.columns);
  EXPECT_EQ(mode.page, 0);
  EXPECT_EQ(bios::GetFontRows(0x18), c.fontDl);
  const bios::DisplayCombination combination = bios::ReadDisplayCombination();
  EXPECT_EQ(combination.al, c.combinationAl);
  EXPECT_EQ(combination.activeDisplay, c.activeDisplay);
  const bios::EgaInformation ega = bios::GetEgaInformation();
  EXPECT_EQ(ega.bl, c.egaBl);
  // BL goes into this call as 10h, so 10h coming back means that no adapter answered and BH holds
  // nothing to compare.
  if (c.egaBl != 0x10) {
    EXPECT_EQ(ega.bh, c.egaBh);
  }

  uint8_t registers[17];
  // The values run from 3Fh down to 2Fh, all different, so a register loaded from the wrong place
  // shows.
  for (uint8_t i = 0; i < 17; ++i) registers[i] = static_cast<uint8_t>(0x3F - i);
  // A copy, not a reference: an adapter that refuses the load must still hold exactly these values
  // afterwards.
  const std::array<uint8_t, 17> before = rig.Display().Palette();
  bios::SetPaletteRegisters(registers);
  EXPECT_EQ(rig.Display().PaletteLoads(), c.paletteTaken ? 1u : 0u);
  const std::array<uint8_t, 17> after = rig.Display().Palette();
  for (uint8_t i = 0; i < 17; ++i) {
    EXPECT_EQ(after[i], c.paletteTaken ? registers[i] : before[i]) << "register " << int{i};
  }
  // The one call is GetVideoMode above; neither building the rig nor the other services may add to
  // the count of function 0Fh.
  EXPECT_EQ(rig.Display().BiosCalls(0x0F), 1u);
}

// The name field becomes part of the test name, so each must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, AdapterAnswers, ::testing::ValuesIn(kAnswers),
                         [](const auto& info) { return std::string(info.param.name); });

// The BIOS data area holds what a mode set established.
TEST(AdapterModes, ModeSetFillsTheBiosDataArea) {
  struct Case {
    DisplaySetup setup;
    uint8_t mode = 0;
    uint8_t columns = 0;
    // Bytes per page, rounded up to a multiple of 100h: 80 x 25 x 2 is 0FA0h and gives 1000h, 80 x
    // 43 x 2 is 1AE0h and gives 1B00h.
    uint16_t regenBytes = 0;
    // Whole pages that fit in text memory, at most 8 in these cases: a VGA with 50 rows has 8000h
    // / 2000h = 4, a CGA with 40 columns 4000h / 0800h = 8.
    uint8_t pages = 0;
    uint16_t shape = 0;
    // Follows the mode, not the adapter: a VGA in mode 07h uses the monochrome address 3B4h.
    uint16_t crtcPort = 0;
    uint8_t rowsMinusOne = 0;  // 84h; 0 where the BIOS keeps none
  };
  const Case cases[] = {
      {{Adapter::kMda}, 0x07, 80, 0x1000, 1, 0x0B0C, 0x3B4, 0},
      {{Adapter::kCga}, 0x03, 80, 0x1000, 4, 0x0607, 0x3D4, 0},
      {{Adapter::kCga, 0x00}, 0x00, 40, 0x0800, 8, 0x0607, 0x3D4, 0},
      {{Adapter::kEga, {}, 43}, 0x03, 80, 0x1B00, 4, 0x0607, 0x3D4, 42},
      {{Adapter::kVga}, 0x03, 80, 0x1000, 8, 0x0607, 0x3D4, 24},
      {{Adapter::kVga, {}, 50}, 0x03, 80, 0x2000, 4, 0x0607, 0x3D4, 49},
      {{Adapter::kVga, 0x07}, 0x07, 80, 0x1000, 8, 0x0B0C, 0x3B4, 24},
      {{Adapter::kMcga, 0x01}, 0x01, 40, 0x0800, 8, 0x0607, 0x3D4, 24},
  };
  for (const Case& c : cases) {
    DisplayRig rig(c.setup);
    const pc::Display& display = rig.Display();
    SCOPED_TRACE(testing::Message()
                 << "mode " << int{c.mode} << " adapter " << static_cast<int>(c.setup.adapter));
    EXPECT_EQ(display.BiosByte(0x49), c.mode);
    EXPECT_EQ(display.BiosWord(0x4A), c.columns);
    EXPECT_EQ(display.BiosWord(0x4C), c.regenBytes);
    EXPECT_EQ(display.PageCount(), c.pages);
    // The offset of the active page, and at 62h its number; a mode set always selects page 0.
    EXPECT_EQ(display.BiosWord(0x4E), 0);
    EXPECT_EQ(display.BiosWord(0x60), c.shape);
    EXPECT_EQ(display.BiosByte(0x62), 0);
    EXPECT_EQ(display.BiosWord(0x63), c.crtcPort);
    EXPECT_EQ(display.BiosByte(0x84), c.rowsMinusOne);
    // Where the BIOS keeps no row count the display must still report 25 rows.
    EXPECT_EQ(display.Rows(), c.rowsMinusOne == 0 ? 25 : c.rowsMinusOne + 1);
  }
}

TEST(AdapterModes, ModeSetClearsMemoryAndResetsCursorsAndPage) {
  DisplayRig rig(Adapter::kVga);
  pc::Display& display = rig.Display();
  const uint8_t text[] = {'a', 'b'};
  bios::StoreCells(0xB800, 0x1000 + 160, text, 2, 0x4E);  // page 1, row 1
  // Page 3 is neither active nor displayed, so this shows later that a mode set homes the cursors
  // of hidden pages too.
  bios::SetCursorPosition(3, 7, 9);
  bios::SelectDisplayPage(1);
  // Bit 5 of the start line (20h in 27h) hides the cursor; the mode set has to bring it back.
  bios::SetCursorShape(0x2707);
  ASSERT_EQ(display.Cell(1, 1, 0), (pc::CellValue{'a', 0x4E}));

  // Going to 40 columns rather than back to 03h makes the new width show as well.
  bios::SetVideoMode(0x01);
  EXPECT_EQ(display.Mode(), 0x01);
  EXPECT_EQ(display.Columns(), 40);
  EXPECT_EQ(display.ActivePage(), 0);
  EXPECT_EQ(display.DisplayedPage(), 0);
  EXPECT_EQ(display.Cursor(3), (pc::CursorPlace{0, 0}));
  EXPECT_EQ(display.HardwareCursor(), (pc::CursorPlace{0, 0}));
  EXPECT_TRUE(display.CursorVisible());
  for (uint8_t page = 0; page < display.PageCount(); ++page) {
    for (uint8_t row = 0; row < 25; ++row) {
      ASSERT_EQ(display.RowText(page, row), std::string(40, ' '));
      ASSERT_EQ(display.Cell(page, row, 39).attribute, 0x07);
    }
  }
}

TEST(AdapterModes, ModeSetKeepsMemoryWithBit7AndRefusesModesTheAdapterLacks) {
  DisplayRig vga(Adapter::kVga);
  const uint8_t text[] = {'k'};
  bios::StoreCells(0xB800, 0, text, 1, 0x07);
  // 83h is mode 03h with bit 7 set, which asks for the mode without clearing memory.
  bios::SetVideoMode(0x83);
  EXPECT_EQ(vga.Display().Cell(0, 0, 0).character, 'k');
  EXPECT_EQ(bios::GetVideoMode().mode, 0x83);  // bit 7 reports memory kept
  bios::SetVideoMode(0x03);
  EXPECT_EQ(vga.Display().Cell(0, 0, 0).character, ' ');

  // This rig becomes the current machine while vga still exists, so the calls below reach the MDA.
  DisplayRig mda(Adapter::kMda);
  bios::StoreCells(0xB000, 0, text, 1, 0x07);
  bios::SetVideoMode(0x03);  // an MDA has no colour mode
  EXPECT_EQ(mda.Display().Mode(), 0x07);
  // A refused mode must not clear memory either; falling back to a fresh mode 07h would have
  // blanked the cell.
  EXPECT_EQ(mda.Display().Cell(0, 0, 0).character, 'k');
}

TEST(AdapterModes, SwitchingFromGraphicsToText) {
  DisplayRig rig(Adapter::kVga, 0x13);
  EXPECT_FALSE(rig.Display().TextMode());
  bios::SetVideoMode(0x03);
  EXPECT_TRUE(rig.Display().TextMode());
  EXPECT_EQ(rig.Display().Rows(), 25);
  EXPECT_EQ(bios::GetFontRows(0x18), 24);
  const uint8_t text[] = {'T'};
  // Mode 13h keeps its picture at A000h, so this store shows that B800h is decoded as text again.
  bios::StoreCells(0xB800, 0, text, 1, 0x07);
  EXPECT_EQ(rig.Display().Cell(0, 0, 0).character, 'T');
}

// Each adapter decodes only its own memory: stores elsewhere are lost, and
// the MDA's 4 KB and the CGA's 16 KB repeat through their windows.
TEST(AdapterMemory, WindowsAndRepeats) {
  const uint8_t x[] = {'x'};
  const uint8_t y[] = {'y'};
  {
    DisplayRig rig(Adapter::kMda);
    bios::StoreCells(0xB800, 0, x, 1, 0x07);
    EXPECT_EQ(rig.Display().Cell(0, 0, 0).character, ' ');
    bios::StoreCells(0xB000, 0x1000, y, 1, 0x70);  // repeats onto offset 0
    EXPECT_EQ(rig.Display().Cell(0, 0, 0), (pc::CellValue{'y', 0x70}));
  }
  {
    DisplayRig rig(Adapter::kCga);
    bios::StoreCells(0xB000, 0, x, 1, 0x07);
    EXPECT_EQ(rig.Display().Cell(0, 0, 0).character, ' ');
    bios::StoreCells(0xBC00, 2, y, 1, 0x1E);  // B800:4002 is B800:0002
    EXPECT_EQ(rig.Display().Cell(0, 0, 1), (pc::CellValue{'y', 0x1E}));
  }
  {
    DisplayRig rig(Adapter::kVga);
    bios::StoreCells(0xB800, 0x4000 + 4, y, 1, 0x1E);  // page 4 of 8
    EXPECT_EQ(rig.Display().Cell(4, 0, 2), (pc::CellValue{'y', 0x1E}));
    // With only 16 KB, offset 4004h would repeat onto offset 4, which is this cell; the VGA has 32
    // KB and must leave it blank.
    EXPECT_EQ(rig.Display().Cell(0, 0, 2).character, ' ');
    // The low byte 41h is the character and goes first, the high byte 4Fh is the attribute. Cell
    // 81 is row 1, column 1.
    bios::StoreWord(0xB800, 2 * 81, 0x4F41);
    EXPECT_EQ(rig.Display().Cell(0, 1, 1), (pc::CellValue{'A', 0x4F}));
  }
}

// A row of cells of every length from every kind of place lands exactly
// where one word store per cell would put it: the quick ways for the
// program's short items, the end of the decoded memory where cells repeat
// onto its start, an odd offset, another segment for the same memory and
// the offset's wrap at the end of the segment. The characters sit in a
// buffer of their own length, so that a read past them shows under the
// sanitizers.
TEST(AdapterMemory, StoreCellsPutsEachCellWhereItsWordGoes) {
  struct Place {
    Adapter adapter;
    uint16_t segment;
    uint16_t offset;
  };
  // Some places start a few cells before a limit, so that the counts below cross it. From FFFCh
  // two cells fall outside the window and the third wraps to offset 0. B700:1006 is the same byte
  // as B800:0006. At 0FFFh the MDA's first character is the last byte of memory and its attribute
  // lands on byte 0.
  const Place places[] = {
      {Adapter::kVga, 0xB800, 0},           {Adapter::kVga, 0xB800, 2 * (11 * 80 + 35)},
      {Adapter::kVga, 0xB800, 0x8000 - 16}, {Adapter::kVga, 0xB800, 0x8000 - 10},
      {Adapter::kVga, 0xB800, 0x8000 - 2},  {Adapter::kVga, 0xB800, 0x8000},
      {Adapter::kVga, 0xB800, 0x0101},      {Adapter::kVga, 0xB700, 0x1000 + 6},
      {Adapter::kVga, 0xB800, 0xFFFC},      {Adapter::kCga, 0xB800, 0x4000 - 12},
      {Adapter::kCga, 0xB800, 0x4000 - 4},  {Adapter::kMda, 0xB000, 0x1000 - 8},
      {Adapter::kMda, 0xB000, 0x7FF8},      {Adapter::kMda, 0xB000, 0x0FFF},
  };
  for (const Place& place : places) {
    const uint32_t base = place.adapter == Adapter::kMda ? 0xB0000 : 0xB8000;
    // The bytes the adapter really has; they repeat through a window of 8000h bytes.
    const uint32_t memory = place.adapter == Adapter::kMda   ? 0x1000
                            : place.adapter == Adapter::kCga ? 0x4000
                                                             : 0x8000;
    // Zero is included: it must leave memory as it was.
    for (uint16_t count = 0; count <= 20; ++count) {
      DisplayRig rig(place.adapter);
      std::vector<uint8_t> expected(memory);
      // The expected image starts from the memory as the rig leaves it, since cleared text memory
      // holds blanks with an attribute, not zeros.
      for (uint32_t i = 0; i < memory; ++i)
        expected[i] = rig.Display().LoadByte(static_cast<uint16_t>(base >> 4), i);
      std::vector<uint8_t> characters(count);
      for (uint16_t i = 0; i < count; ++i) characters[i] = static_cast<uint8_t>('a' + i);
      // Runs from 10h to 24h, so it matches neither the blank attribute 07h nor any of the
      // letters.
      const uint8_t attribute = static_cast<uint8_t>(0x10 + count);
      for (uint16_t i = 0; i < 2 * count; ++i) {
        // The cast wraps the offset at 64 KB before the segment is added, as the processor does:
        // FFFCh + 4 is offset 0 of the same segment.
        const uint32_t linear =
            (uint32_t{place.segment} << 4) + static_cast<uint16_t>(place.offset + i);
        // The subtraction is unsigned, so an address below the base would turn into a huge number
        // and be dropped by the same test.
        if (linear - base >= 0x8000) continue;  // outside the window: lost
        expected[(linear - base) % memory] = i % 2 == 0 ? characters[i / 2] : attribute;
      }
      bios::StoreCells(place.segment, place.offset, characters.data(), count, attribute);
      // All of the memory is compared, not just the cells stored, so a stray write anywhere fails.
      for (uint32_t i = 0; i < memory; ++i) {
        ASSERT_EQ(rig.Display().LoadByte(static_cast<uint16_t>(base >> 4), i), expected[i])
            << "segment " << std::hex << place.segment << " offset " << place.offset << " count "
            << std::dec << count << " byte " << std::hex << i;
      }
    }
  }
}

TEST(AdapterMemory, StoreWordReachesTheBiosDataArea) {
  DisplayRig rig(Adapter::kCga);
  // Cursor places start at 0040:0050 with two bytes per page, column first. Page 2 is at 54h, so
  // 2Ch becomes its column and 0Bh its row.
  bios::StoreWord(0x0040, 0x0050 + 2 * 2, 0x0B2C);
  const bios::CursorAnswer cursor = bios::GetCursor(2);
  EXPECT_EQ(cursor.row, 0x0B);
  EXPECT_EQ(cursor.column, 0x2C);
  // The same byte by another segment:offset.
  EXPECT_EQ(rig.Display().LoadByte(0x0000, 0x0455), 0x0B);
  bios::StoreWord(0x0040, 0x0060, 0x0D0E);
  EXPECT_EQ(bios::GetCursor(0).shape, 0x0D0E);
  // A word store changes what the BIOS knows, not the CRT controller.
  EXPECT_EQ(rig.Display().CursorShape(), 0x0607);
}

TEST(AdapterPorts, StatusRegisterTogglesRetraceBits) {
  struct Case {
    DisplaySetup setup;
    // The port moves with the mode: a VGA in mode 07h answers at 3BAh, where the MDA does.
    uint16_t statusPort = 0;
    uint16_t otherPort = 0;
  };
  const Case cases[] = {
      {{Adapter::kCga}, 0x3DA, 0x3BA},
      {{Adapter::kVga}, 0x3DA, 0x3BA},
      {{Adapter::kMda}, 0x3BA, 0x3DA},
      {{Adapter::kVga, 0x07}, 0x3BA, 0x3DA},
  };
  for (const Case& c : cases) {
    DisplayRig rig(c.setup);
    int horizontalSet = 0, horizontalClear = 0, verticalSet = 0, verticalClear = 0;
    // Enough reads to see both states of each bit; a program that waits for either edge would hang
    // on a bit that never changed.
    for (int i = 0; i < 200; ++i) {
      const uint8_t status = bios::ReadPort(c.statusPort);
      (status & 0x01 ? horizontalSet : horizontalClear)++;
      (status & 0x08 ? verticalSet : verticalClear)++;
      if (status & 0x08) {
        EXPECT_TRUE(status & 0x01) << "no display during vertical retrace";
      }
    }
    EXPECT_GT(horizontalSet, 0);
    EXPECT_GT(horizontalClear, 0);
    EXPECT_GT(verticalSet, 0);
    // Vertical retrace is the smaller part of a frame, so the bit must be clear more often than
    // set.
    EXPECT_GT(verticalClear, verticalSet);
    // The status port of the other kind of display is not decoded and reads as FFh.
    EXPECT_EQ(bios::ReadPort(c.otherPort), 0xFF);
  }
}

}  // namespace
}  // namespace vorla_test::display
