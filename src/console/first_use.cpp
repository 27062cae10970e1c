// What the console does to the display the first time it uses the screen.
#include "console/console_state.h"
#include "platform/bios_video.h"

namespace vorla::console {
namespace {

// The 16 palette registers and the border colour an EGA or VGA BIOS loads
// for the text modes. The colour modes use the 64-colour values of an
// enhanced colour display (brown as 14h, the bright colours as 38h to 3Fh);
// mode 7 maps every colour to normal video or intensity.
constexpr uint8_t kColourTextPalette[17] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38,
                                            0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x00};
constexpr uint8_t kMonochromeTextPalette[17] = {0x00, 0x08, 0x08, 0x08, 0x08, 0x08,
                                                0x08, 0x08, 0x10, 0x18, 0x18, 0x18,
                                                0x18, 0x18, 0x18, 0x18, 0x00};

}  // namespace

void FirstUse() {
  ConsoleState& s = State();
  s.started = true;
  s.blockEnd = !s.outputRedirected && !s.waitForRetrace ? static_cast<uint8_t>(s.columns + 1) : 0;
  if (s.setMode) {
    // The mode set clears the screen and selects page 0.
    platform::bios::SetVideoMode(s.mode);
    s.cursorShape = kUnknownShape;
    platform::bios::SelectDisplayPage(s.page);
  }
  if (s.scrollAtFirstUse) {
    // The cursor stood on the last row, and the logical cursor one row
    // higher: that row is made free as a new line would.
    ScrollWindow();
  }
  if (s.adapter == Adapter::kEga || s.adapter == Adapter::kVga) {
    platform::bios::SetPaletteRegisters(s.monochrome ? kMonochromeTextPalette : kColourTextPalette);
  }
  // From the first use of the screen on the cursor stays off.
  HideCursor();
}

}  // namespace vorla::console
