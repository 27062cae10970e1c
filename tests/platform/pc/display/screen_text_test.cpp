// Code page 437 glyphs and the screen dump.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "display_rig.h"
#include "platform/pc/display/cp437.h"

namespace vorla_test::display {
namespace {

using pc::Adapter;
namespace bios = platform::bios;

// Checks the code page 437 conversions and the text file that the display writes of its screen.
// The first two tests call the conversion functions directly; the dump tests store cells through
// the BIOS calls, write the file into a temporary folder and compare it byte by byte. The dump
// holds the raw cell characters, not UTF-8.
TEST(Cp437, GlyphsOfTheWholeCodePage) {
  const std::pair<uint8_t, char32_t> kSpots[] = {
      {0x00, U' '}, {0x01, U'☺'}, {0x07, U'•'},      {0x0D, U'♪'}, {0x1B, U'←'}, {0x20, U' '},
      {0x41, U'A'}, {0x7E, U'~'}, {0x7F, U'⌂'},      {0x80, U'Ç'}, {0x9E, U'₧'}, {0xA9, U'⌐'},
      {0xB3, U'│'}, {0xC9, U'╔'}, {0xDB, U'█'},      {0xE1, U'ß'}, {0xE6, U'µ'}, {0xF9, U'∙'},
      {0xFA, U'·'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
  };
  for (const auto& [code, glyph] : kSpots) {
    EXPECT_EQ(pc::cp437::ToUnicode(code), glyph) << std::hex << int{code};
  }
  // Every code shows a glyph of its own, NUL as a blank like 20h.
  std::set<char32_t> glyphs;
  for (int code = 0; code < 256; ++code) {
    const char32_t glyph = pc::cp437::ToUnicode(static_cast<uint8_t>(code));
    // Keeps out control characters, 7Fh to 9Fh included, which a terminal could act on instead of
    // showing.
    EXPECT_TRUE(glyph >= 0x20 && (glyph < 0x7F || glyph >= 0xA0)) << code;
    glyphs.insert(glyph);
  }
  // 256 codes less one, because 00h and 20h share the blank; FFh counts on its own as the no-break
  // space.
  EXPECT_EQ(glyphs.size(), 255u);
}

TEST(Cp437, Utf8Encoding) {
  std::string out;
  pc::cp437::AppendUtf8(out, 'D');
  pc::cp437::AppendUtf8(out, 0x82);  // é
  pc::cp437::AppendUtf8(out, 0xC4);  // ─
  EXPECT_EQ(out, "D\xC3\xA9\xE2\x94\x80");
}

TEST(ScreenDump, OneLineOfCellBytesPerRow) {
  vorla_test::TempDir out;
  const std::string path = (out.Path() / "screen.txt").string();
  {
    DisplayRig rig(Adapter::kVga, 0x01);
    const uint8_t row0[] = {'D', 'U', 'P', 'E', 'S', ':'};
    bios::StoreCells(0xB800, 0, row0, 6, 0x07);
    const uint8_t odd[] = {0x00, 0xB3};
    // The last two cells of the last row in a 40-column mode: row 24, columns 38 and 39.
    bios::StoreCells(0xB800, 2 * (40 * 24 + 38), odd, 2, 0x07);
    rig.Display().WriteScreenDump(path);
  }
  const std::string dump = out.Read("screen.txt");
  // 25 rows of 40 characters and a line feed each, 1025 bytes.
  ASSERT_EQ(dump.size(), 25u * 41u);
  EXPECT_EQ(dump.substr(0, 41), "DUPES:" + std::string(34, ' ') + "\n");
  for (int row = 0; row < 25; ++row) EXPECT_EQ(dump[row * 41 + 40], '\n');
  // The length is given because the text starts with a NUL, which would otherwise end it at once.
  EXPECT_EQ(dump.substr(24 * 41 + 38, 3), std::string("\x00\xB3\n", 3));
}

TEST(ScreenDump, ShowsTheDisplayedPageInItsRows) {
  vorla_test::TempDir out;
  const std::string path = (out.Path() / "screen.txt").string();
  DisplayRig rig(Adapter::kEga, {}, 43);
  const uint8_t text[] = {'p', '1'};
  // One page's bytes is the offset where page 1 starts.
  bios::StoreCells(0xB800, static_cast<uint16_t>(rig.Display().PageBytes()), text, 2, 0x07);
  bios::SelectDisplayPage(1);
  rig.Display().WriteScreenDump(path);
  const std::string dump = out.Read("screen.txt");
  ASSERT_EQ(dump.size(), 43u * 81u);
  EXPECT_EQ(dump.substr(0, 3), "p1 ");
}

}  // namespace
}  // namespace vorla_test::display
