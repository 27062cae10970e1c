// INT 10h for an 80x25 colour text screen in mode 3 on a VGA: video memory
// at B800h, the cursors and the shape in the BIOS data area.
#include <cstdio>

#include "services.h"

namespace doscount {
namespace {

constexpr uint32_t kVideo = 0xB8000;
constexpr uint8_t kColumns = 80;
constexpr uint8_t kRows = 25;
constexpr uint32_t kPageBytes = 4096;

x86emu_regs_t& Regs(Machine& machine) {
  return machine.emu->x86;
}

uint32_t Cell(uint8_t page, uint8_t row, uint8_t column) {
  return kVideo + page * kPageBytes + (row * kColumns + column) * 2u;
}

uint8_t ActivePage(const Machine& machine) {
  return machine.Byte(0x462);
}

// Function 06h: the rectangle scrolled up by lines, blank lines at its
// bottom; 0 lines blanks it.
void ScrollUp(Machine& machine) {
  x86emu_regs_t& r = Regs(machine);
  const uint8_t page = ActivePage(machine);
  const uint8_t top = r.R_CH;
  const uint8_t left = r.R_CL;
  const uint8_t bottom = r.R_DH < kRows ? r.R_DH : kRows - 1;
  const uint8_t right = r.R_DL < kColumns ? r.R_DL : kColumns - 1;
  const uint8_t lines = r.R_AL;
  const uint16_t blank = static_cast<uint16_t>(r.R_BH << 8 | ' ');
  for (unsigned row = top; row <= bottom; ++row) {
    const unsigned from = row + lines;
    for (unsigned column = left; column <= right; ++column) {
      const bool moved = lines != 0 && from <= bottom;
      const uint16_t cell =
          moved ? machine.Word(Cell(page, static_cast<uint8_t>(from), static_cast<uint8_t>(column)))
                : blank;
      machine.SetWord(Cell(page, static_cast<uint8_t>(row), static_cast<uint8_t>(column)), cell);
    }
  }
}

// Function 09h: the character and attribute count times from the page's
// cursor on, the cursor staying.
void WriteCharacters(Machine& machine) {
  x86emu_regs_t& r = Regs(machine);
  const uint8_t page = r.R_BH & 7;
  const uint16_t cursor = machine.Word(0x450 + page * 2u);
  uint32_t at = Cell(page, static_cast<uint8_t>(cursor >> 8), static_cast<uint8_t>(cursor));
  const uint32_t end = kVideo + (page + 1) * kPageBytes;
  for (uint16_t i = 0; i < r.R_CX && at < end; ++i, at += 2) {
    machine.SetWord(at, static_cast<uint16_t>(r.R_BL << 8 | r.R_AL));
  }
}

std::string Hex4(unsigned value) {
  char text[8] = {};
  std::snprintf(text, sizeof text, "%04X", value);
  return text;
}

}  // namespace

void CallVideo(Machine& machine) {
  x86emu_regs_t& r = Regs(machine);
  const uint8_t function = r.R_AH;
  // The palette's registers are the only pointer among the inputs.
  const bool pointer = r.R_AX == 0x1002;
  machine.Log("10 " + Hex4(r.R_AX) + " " + Hex4(r.R_BX) + " " + Hex4(r.R_CX) + " " +
              (pointer ? std::string("ES:DX") : Hex4(r.R_DX)));
  switch (function) {
    case 0x00:
      machine.SetByte(0x449, r.R_AL & 0x7F);
      machine.SetByte(0x462, 0);
      if ((r.R_AL & 0x80) == 0) {
        for (uint32_t cell = 0; cell < kPageBytes * 8 / 2; ++cell) {
          machine.SetWord(kVideo + cell * 2, 0x0720);
        }
      }
      break;
    case 0x01:
      machine.SetWord(0x460, r.R_CX);
      break;
    case 0x02:
      machine.SetWord(0x450 + (r.R_BH & 7) * 2u, r.R_DX);
      break;
    case 0x03:
      r.R_DX = machine.Word(0x450 + (r.R_BH & 7) * 2u);
      r.R_CX = machine.Word(0x460);
      break;
    case 0x05:
      machine.SetByte(0x462, r.R_AL & 7);
      break;
    case 0x06:
      ScrollUp(machine);
      break;
    case 0x09:
      WriteCharacters(machine);
      break;
    case 0x0F:
      r.R_AL = machine.Byte(0x449);
      r.R_AH = kColumns;
      r.R_BH = ActivePage(machine);
      break;
    case 0x10:  // the palette: nothing to show
      break;
    case 0x11:
      if (r.R_AL == 0x30) {
        r.R_DL = kRows - 1;
        r.R_CX = 16;
      }
      break;
    case 0x12:
      if (r.R_BL == 0x10) r.R_BX = 0x0003;  // colour, 256 KB
      break;
    case 0x1A:
      if (r.R_AL == 0x00) {
        r.R_AL = 0x1A;
        r.R_BX = 0x0008;  // a VGA with a colour display
      }
      break;
    default:
      machine.Fail("INT 10h function " + Hex4(r.R_AX) + " is not provided");
  }
}

std::string ScreenText(const Machine& machine) {
  std::string text;
  for (uint8_t row = 0; row < kRows; ++row) {
    std::string line;
    for (uint8_t column = 0; column < kColumns; ++column) {
      const uint8_t character = machine.Byte(Cell(machine.Byte(0x462), row, column));
      line.push_back(character == 0 ? ' ' : static_cast<char>(character));
    }
    line.erase(line.find_last_not_of(' ') + 1);
    text += line + "\n";
  }
  return text;
}

}  // namespace doscount
