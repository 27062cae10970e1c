// The adapters' video modes: which each adapter has, their geometry and
// memory window, the mode set and the adapter identification services.
#include <algorithm>
#include <cstring>

#include "platform/pc/display/display.h"
#include "platform/pc/display/terminal_view.h"

namespace pc {
namespace {

struct ModeGeometry {
  uint8_t columns = 80;
  uint8_t rows = 25;
  bool text = true;
  bool monochrome = false;
  uint8_t charHeight = 8;   // graphics modes; text modes depend on the adapter
  uint16_t regenBytes = 0;  // graphics modes; text modes are rows x columns
};

ModeGeometry GeometryOf(uint8_t mode) {
  switch (mode) {
    case 0x00:
    case 0x01:
      return {40, 25, true, false, 8, 0};
    case 0x02:
    case 0x03:
      return {80, 25, true, false, 8, 0};
    case 0x07:
      return {80, 25, true, true, 14, 0};
    case 0x04:
    case 0x05:
      return {40, 25, false, false, 8, 0x4000};
    case 0x06:
      return {80, 25, false, false, 8, 0x4000};
    case 0x0D:
      return {40, 25, false, false, 8, 0x2000};
    case 0x0E:
      return {80, 25, false, false, 8, 0x4000};
    case 0x0F:
      return {80, 25, false, true, 14, 0x8000};
    case 0x10:
      return {80, 25, false, false, 14, 0x8000};
    case 0x11:
    case 0x12:
      return {80, 30, false, false, 16, 0xA000};
    default:  // 13h
      return {40, 25, false, false, 8, 0xFA00};
  }
}

// The standard palettes a mode set loads on an EGA or VGA.
constexpr std::array<uint8_t, 17> kColourPalette = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05,
                                                    0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B,
                                                    0x3C, 0x3D, 0x3E, 0x3F, 0x00};
constexpr std::array<uint8_t, 17> kMonochromePalette = {0x00, 0x08, 0x08, 0x08, 0x08, 0x08,
                                                        0x08, 0x08, 0x10, 0x18, 0x18, 0x18,
                                                        0x18, 0x18, 0x18, 0x18, 0x00};

bool EgaClass(Adapter adapter) {
  return adapter == Adapter::kEga || adapter == Adapter::kVga;
}

}  // namespace

Display::Display() : videoMemory_(std::make_unique<std::array<uint8_t, 0x10000>>()) {}

Display::~Display() = default;

void Display::Configure(const DisplayConfig& config, HostStdio& stdio,
                        std::optional<int> terminalFd) {
  adapter_ = config.adapter;
  stdio_ = &stdio;
  const uint8_t fallback = adapter_ == Adapter::kMda ? 0x07 : 0x03;
  const uint8_t wanted = config.videoMode.value_or(fallback);
  // An EGA or VGA started in mode 7 drives a monochrome display.
  monoDisplay_ = adapter_ == Adapter::kMda || (EgaClass(adapter_) && wanted == 0x07);
  const uint8_t mode = Supports(wanted) ? wanted : fallback;
  uint8_t rows = 25;
  if (mode == 0x02 || mode == 0x03) {
    if (config.rows == 43 && EgaClass(adapter_)) rows = 43;
    if (config.rows == 50 && adapter_ == Adapter::kVga) rows = 50;
  }
  bda_.fill(0);
  // Equipment word bits 4-5: the display found at power-on.
  bda_[0x10] = monoDisplay_ ? 0x30 : 0x20;
  SetMode(mode, rows, true);
  view_.reset();
  if (terminalFd) view_ = std::make_unique<TerminalView>(stdio, *terminalFd);
  // What the power-on mode set drew is what the terminal already shows.
  changed_ = false;
  untilClockCheck_ = platform::tuning::kDisplayOperationsPerClockCheck;
  StartDrawClock();
}

bool Display::Supports(uint8_t mode) const {
  switch (adapter_) {
    case Adapter::kMda:
      return mode == 0x07;
    case Adapter::kCga:
      return mode <= 0x06;
    case Adapter::kEga:
      if (monoDisplay_) return mode == 0x07 || mode == 0x0F;
      return mode <= 0x06 || mode == 0x0D || mode == 0x0E || mode == 0x10;
    case Adapter::kVga:
      return mode <= 0x07 || (mode >= 0x0D && mode <= 0x13);
    case Adapter::kMcga:
      return mode <= 0x06 || mode == 0x11 || mode == 0x13;
  }
  return false;
}

void Display::SetMode(uint8_t mode, uint8_t rows, bool clear) {
  const ModeGeometry geometry = GeometryOf(mode);
  mode_ = mode;
  monochromePorts_ = geometry.monochrome;
  text_ = geometry.text;
  columns_ = geometry.columns;
  rows_ = text_ ? rows : geometry.rows;
  if (text_) {
    // The 8x8 font gives 43 or 50 rows; otherwise each adapter has its own.
    const bool fourteenLines = adapter_ == Adapter::kEga || adapter_ == Adapter::kMda;
    charHeight_ = rows_ > 25 || adapter_ == Adapter::kCga ? 8 : fourteenLines ? 14 : 16;
  } else {
    charHeight_ = geometry.charHeight;
  }
  // Memory the adapter decodes: the MDA's 4 KB and the CGA's 16 KB repeat
  // through their 32 KB window.
  if (!text_ && mode >= 0x0D) {
    windowBase_ = 0xA0000;
    windowSpan_ = 0x10000;
    windowMask_ = 0xFFFF;
  } else {
    windowBase_ = geometry.monochrome ? 0xB0000 : 0xB8000;
    windowSpan_ = 0x8000;
    windowMask_ = adapter_ == Adapter::kMda ? 0x0FFF : adapter_ == Adapter::kCga ? 0x3FFF : 0x7FFF;
  }
  cellSegment_ = static_cast<uint16_t>(windowBase_ >> 4);
  fewCellsEnd_ = std::min(windowSpan_, windowMask_ + 1) - 2 * kFewCells;
  if (text_) {
    // Pages start on 256-byte boundaries.
    const uint32_t bytes = static_cast<uint32_t>(rows_) * columns_ * 2;
    pageBytes_ = static_cast<uint16_t>((bytes + 0xFF) & ~0xFFu);
    pages_ = static_cast<uint8_t>(std::min<uint32_t>(8, (windowMask_ + 1) / pageBytes_));
  } else {
    pageBytes_ = geometry.regenBytes;
    pages_ = 1;
  }
  if (clear) {
    uint8_t* memory = videoMemory_->data();
    if (text_) {
      // Blank cells (a space, light grey on black) across the window: one
      // cell, then the cells so far copied after themselves, doubling (the
      // window is a power of two bytes).
      memory[0] = 0x20;
      memory[1] = 0x07;
      for (uint32_t filled = 2; filled <= windowMask_; filled *= 2) {
        std::memcpy(memory + filled, memory, filled);
      }
    } else {
      std::fill(memory, memory + windowMask_ + 1, 0);
    }
  }
  const uint16_t shape = geometry.monochrome && text_ ? 0x0B0C : 0x0607;
  bda_[0x49] = mode;
  SetBiosWord(0x4A, columns_);
  SetBiosWord(0x4C, pageBytes_);
  SetBiosWord(0x4E, 0);
  for (uint8_t offset = 0x50; offset < 0x60; ++offset) bda_[offset] = 0;
  SetBiosWord(0x60, shape);
  bda_[0x62] = 0;
  SetBiosWord(0x63, geometry.monochrome ? 0x3B4 : 0x3D4);
  if (adapter_ != Adapter::kMda && adapter_ != Adapter::kCga) {
    bda_[0x84] = static_cast<uint8_t>(rows_ - 1);
    SetBiosWord(0x85, charHeight_);
    bda_[0x87] = clear ? 0x60 : 0xE0;  // bit 7: the last mode set kept memory
  }
  crtcStart_ = 0;
  crtcCursor_ = 0;
  crtcShape_ = shape;
  if (EgaClass(adapter_)) palette_ = geometry.monochrome ? kMonochromePalette : kColourPalette;
  Touch();
}

void Display::SetVideoMode(uint8_t mode) {
  // Bit 7 asks an EGA, VGA or MCGA to keep video memory; the older BIOSes
  // know no such mode.
  const bool keep = (mode & 0x80) != 0 && adapter_ != Adapter::kMda && adapter_ != Adapter::kCga;
  if (keep) mode &= 0x7F;
  // A mode the adapter lacks leaves the display as it is.
  if (!Supports(mode)) return;
  SetMode(mode, 25, !keep);
}

platform::bios::VideoModeAnswer Display::GetVideoMode() const {
  platform::bios::VideoModeAnswer answer;
  answer.mode = bda_[0x49];
  if (adapter_ != Adapter::kMda && adapter_ != Adapter::kCga) {
    answer.mode |= bda_[0x87] & 0x80;
  }
  answer.columns = bda_[0x4A];
  answer.page = bda_[0x62];
  return answer;
}

void Display::SetPaletteRegisters(const uint8_t* registers) {
  if (!EgaClass(adapter_)) return;
  std::copy(registers, registers + palette_.size(), palette_.begin());
  ++paletteLoads_;
  Touch();
}

uint8_t Display::GetFontRows(uint8_t presetDl) const {
  if (adapter_ == Adapter::kMda || adapter_ == Adapter::kCga) return presetDl;
  return bda_[0x84];
}

platform::bios::DisplayCombination Display::ReadDisplayCombination() const {
  platform::bios::DisplayCombination answer;
  if (adapter_ == Adapter::kVga) {
    answer.al = 0x1A;
    answer.activeDisplay = monoDisplay_ ? 0x07 : 0x08;
  } else if (adapter_ == Adapter::kMcga) {
    answer.al = 0x1A;
    answer.activeDisplay = monoDisplay_ ? 0x0B : 0x0C;
  }
  return answer;
}

platform::bios::EgaInformation Display::GetEgaInformation() const {
  platform::bios::EgaInformation answer;
  if (EgaClass(adapter_)) {
    answer.bh = monoDisplay_ ? 1 : 0;
    answer.bl = 0x03;  // 256 KB
  }
  return answer;
}

}  // namespace pc
