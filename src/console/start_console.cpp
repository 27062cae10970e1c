// The console's start and end steps: adopting the display as it is found,
// and giving back the cursor, the page and the Ctrl-Break setting.
#include "console/console.h"
#include "console/console_state.h"
#include "platform/bios_video.h"
#include "platform/dos_process.h"

namespace vorla {
namespace console {
namespace {

ConsoleState state;

constexpr uint16_t kStandardOutput = 1;
// Bits of the device information word.
constexpr uint16_t kCharacterDevice = 0x80;
constexpr uint16_t kConsoleInput = 0x01;
constexpr uint16_t kConsoleOutput = 0x02;

constexpr uint8_t kMonochromeMode = 7;
constexpr uint8_t kColour40Mode = 1;
constexpr uint8_t kColour80Mode = 3;

struct Identity {
  Adapter adapter = Adapter::kCga;
  bool monochrome = false;
};

// Tells the adapter and its display apart: the display combination code
// where the BIOS has function 1Ah (VGA, MCGA), then the EGA information
// call, which leaves BL at 10h on anything older than an EGA; an MDA or
// Hercules card then shows itself by running mode 7.
Identity IdentifyAdapter(uint8_t mode) {
  const platform::bios::DisplayCombination combination = platform::bios::ReadDisplayCombination();
  if (combination.al == 0x1A) {
    switch (combination.activeDisplay) {
      case 0x01:
        return Identity{Adapter::kMda, true};
      case 0x02:
        return Identity{Adapter::kCga, false};
      case 0x04:
        return Identity{Adapter::kEga, false};
      case 0x05:
        return Identity{Adapter::kEga, true};
      case 0x07:
        return Identity{Adapter::kVga, true};
      case 0x08:
        return Identity{Adapter::kVga, false};
      // An MCGA has no mode 7: its monochrome display runs the colour modes.
      case 0x0B:
      case 0x0C:
        return Identity{Adapter::kMcga, false};
      default:
        break;
    }
  }
  const platform::bios::EgaInformation ega = platform::bios::GetEgaInformation();
  if (ega.bl != 0x10) return Identity{Adapter::kEga, ega.bh != 0};
  if (mode == kMonochromeMode) return Identity{Adapter::kMda, true};
  return Identity{Adapter::kCga, false};
}

// The size of one page of the regen buffer, as the BIOS lays pages out:
// columns × rows × 2 bytes rounded up to a multiple of 256. That gives the
// BIOS's own 2048 bytes for 40×25 and 4096 for 80×25; the 43- and 50-row
// layouts of an EGA or VGA get 6912 and 8192 bytes.
uint16_t PageBytes(uint8_t columns, uint8_t rows) {
  const uint16_t cells = static_cast<uint16_t>(columns * rows * 2);
  return static_cast<uint16_t>((cells + 0xFF) & ~0xFF);
}

// Whether a mode the display runs is text of the width the console chose;
// modes 0 and 2 are the colour-burst-off twins of 1 and 3.
bool RunsChosenText(uint8_t foundMode, uint8_t foundColumns, const ConsoleState& chosen) {
  if (foundColumns != chosen.columns) return false;
  if (chosen.monochrome) return foundMode == kMonochromeMode;
  if (chosen.columns == 40) return foundMode == 0 || foundMode == kColour40Mode;
  return foundMode == 2 || foundMode == kColour80Mode;
}

// A shape with its start line below its end line, or with the off bit set,
// shows no cursor; it is not worth giving back.
uint16_t VisibleShape(uint16_t shape, const ConsoleState& chosen) {
  const uint8_t start = static_cast<uint8_t>(shape >> 8);
  const uint8_t end = static_cast<uint8_t>(shape);
  if (start <= end && (start & 0x20) == 0) return shape;
  return chosen.monochrome && chosen.rows == 25 ? 0x0C0C : 0x0707;
}

void ChooseMode(ConsoleState& s, const platform::bios::VideoModeAnswer& found, uint8_t foundRows) {
  // Bit 7 of the mode only says the last mode set kept the screen.
  const uint8_t foundMode = static_cast<uint8_t>(found.mode & 0x7F);
  const Identity identity = IdentifyAdapter(foundMode);
  s.adapter = identity.adapter;
  s.monochrome = identity.monochrome;
  s.columns = (s.monochrome || found.columns != 40) ? 80 : 40;
  if (s.monochrome) {
    s.mode = kMonochromeMode;
  } else {
    s.mode = s.columns == 40 ? kColour40Mode : kColour80Mode;
  }
  const bool egaOrVga = s.adapter == Adapter::kEga || s.adapter == Adapter::kVga;
  s.rows = 25;
  if (foundRows == 43 && egaOrVga) s.rows = 43;
  if (foundRows == 50 && s.adapter == Adapter::kVga) s.rows = 50;
  if (RunsChosenText(foundMode, found.columns, s) && foundRows == s.rows) {
    s.mode = foundMode;
  } else {
    // A mode set always gives 25 rows.
    s.setMode = true;
    s.rows = 25;
  }
}

}  // namespace

ConsoleState& State() {
  return state;
}

}  // namespace console

void StartConsole() {
  using namespace console;
  ConsoleState& s = State();
  s = ConsoleState{};
  const platform::bios::VideoModeAnswer found = platform::bios::GetVideoMode();
  // Where the BIOS has no answer DL keeps its preset 18h: 25 rows.
  const uint8_t foundRows = static_cast<uint8_t>(platform::bios::GetFontRows(0x18) + 1);
  ChooseMode(s, found, foundRows);

  s.windowTop = 1;
  s.windowBottom = static_cast<uint8_t>(s.rows - 1);
  s.textAttribute = 0x07;
  s.fillAttribute = 0x07;
  s.page = found.page;
  s.videoSegment = s.monochrome ? 0xB000 : 0xB800;
  s.pageStart = static_cast<uint16_t>(s.page * PageBytes(s.columns, s.rows));
  s.waitForRetrace = s.adapter == Adapter::kCga;

  // The shape stays unknown, as after every cursor read.
  const platform::bios::CursorAnswer cursor = platform::bios::GetCursor(found.page);
  s.startup.page = found.page;
  s.startup.cursorShape = VisibleShape(cursor.shape, s);
  if (!s.setMode) {
    // A cursor the BIOS keeps off the screen counts as standing on its edge.
    s.row = cursor.row < s.rows ? static_cast<uint8_t>(cursor.row + 1) : s.rows;
    s.column = cursor.column < s.columns ? static_cast<uint8_t>(cursor.column + 1) : s.columns;
    if (s.row == s.rows) {
      s.row = s.windowBottom;
      s.scrollAtFirstUse = true;
    }
  }

  s.outputRedirected = HandleRedirected(kStandardOutput);
  s.outputColumn = 1;
  s.startup.breakChecking = platform::dos::GetBreakChecking();
  platform::dos::SetBreakChecking(0);
}

void RestoreConsole() {
  using namespace console;
  ConsoleState& s = State();
  if (s.started) {
    // A pending wrap leaves the logical cursor past the last column; the
    // hardware cursor stays on the row, in its last column.
    const uint8_t column = s.column > s.columns ? s.columns : s.column;
    platform::bios::SetCursorPosition(s.page, static_cast<uint8_t>(s.row - 1),
                                      static_cast<uint8_t>(column - 1));
    platform::bios::SelectDisplayPage(s.startup.page);
    platform::bios::SetCursorShape(s.startup.cursorShape);
    s.cursorShape = s.startup.cursorShape;
    s.acceptedPlace = 0;  // the next placement hides the cursor again
  }
  platform::dos::SetBreakChecking(s.startup.breakChecking);
}

bool OutputRedirected() {
  return console::State().outputRedirected;
}

bool HandleRedirected(uint16_t handle) {
  const platform::dos::IoctlAnswer info = platform::dos::GetDeviceInformation(handle);
  if (info.carry) return true;
  if ((info.dx & console::kCharacterDevice) == 0) return true;
  return (info.dx & (console::kConsoleInput | console::kConsoleOutput)) == 0;
}

}  // namespace vorla
