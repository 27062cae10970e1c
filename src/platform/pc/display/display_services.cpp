// The INT 10h text services: cursor, pages, scrolling, writing characters
// and the teletype output of the console device. Like the BIOS, they work
// from the BIOS data area: columns (4Ah), page size (4Ch) and start (4Eh),
// the cursor words (50h), the active page (62h) and the rows (84h).
#include "platform/pc/display/display.h"

namespace pc {

uint8_t Display::BiosRows() const {
  if (adapter_ == Adapter::kMda || adapter_ == Adapter::kCga) return 25;
  return static_cast<uint8_t>(bda_[0x84] + 1);
}

void Display::PutCell(uint32_t index, uint8_t character, uint8_t attribute) {
  uint8_t* memory = videoMemory_->data();
  memory[index & windowMask_] = character;
  memory[(index + 1) & windowMask_] = attribute;
}

void Display::SetCursorShape(uint16_t shape) {
  SetBiosWord(0x60, shape);
  crtcShape_ = shape;
  Touch();
}

platform::bios::CursorAnswer Display::GetCursor(uint8_t page) const {
  const CursorPlace place = Cursor(page);
  return platform::bios::CursorAnswer{place.row, place.column, BiosWord(0x60)};
}

void Display::SelectDisplayPage(uint8_t page) {
  // A page the mode does not have leaves the display as it is.
  if (page >= pages_) return;
  bda_[0x62] = page;
  SetBiosWord(0x4E, static_cast<uint16_t>(page * BiosWord(0x4C)));
  crtcStart_ = BiosWord(0x4E);
  MoveHardwareCursor();
}

void Display::ScrollActivePage(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left,
                               uint8_t bottom, uint8_t right) {
  // Graphics modes keep no cells to scroll.
  if (!text_) return;
  const uint8_t columns = BiosColumns();
  const uint8_t rows = BiosRows();
  if (right >= columns) right = static_cast<uint8_t>(columns - 1);
  if (bottom >= rows) bottom = static_cast<uint8_t>(rows - 1);
  if (top > bottom || left > right) return;
  const uint32_t height = bottom - top + 1u;
  const uint32_t shift = lines == 0 || lines > height ? height : lines;
  const uint16_t page = BiosWord(0x4E);
  const uint8_t* memory = videoMemory_->data();
  for (uint32_t row = top; row + shift <= bottom; ++row) {
    for (uint32_t column = left; column <= right; ++column) {
      const uint32_t from = CellIndex(page, row + shift, column);
      PutCell(CellIndex(page, row, column), memory[from & windowMask_],
              memory[(from + 1) & windowMask_]);
    }
  }
  for (uint32_t row = bottom + 1 - shift; row <= bottom; ++row) {
    for (uint32_t column = left; column <= right; ++column) {
      PutCell(CellIndex(page, row, column), 0x20, attribute);
    }
  }
  Touch();
}

void Display::ScrollUp(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                       uint8_t right) {
  ScrollActivePage(lines, attribute, top, left, bottom, right);
}

void Display::WriteCharacters(uint8_t character, uint8_t page, uint8_t attribute, uint16_t count) {
  if (!text_) return;
  page &= 7;
  const CursorPlace place = Cursor(page);
  // Like the BIOS, the cells run on past the end of the row and the page.
  uint32_t index = CellIndex(static_cast<uint16_t>(page * BiosWord(0x4C)), place.row, place.column);
  for (uint16_t i = 0; i < count; ++i, index += 2) PutCell(index, character, attribute);
  Touch();
}

void Display::Teletype(uint8_t byte) {
  const uint8_t page = bda_[0x62];
  const CursorPlace place = Cursor(page);
  const uint8_t columns = BiosColumns();
  const uint8_t rows = BiosRows();
  uint32_t row = place.row;
  uint32_t column = place.column;
  switch (byte) {
    case 0x07:
      ++bells_;
      Touch();
      return;
    case 0x08:
      if (column > 0) --column;
      break;
    case 0x0A:
      ++row;
      break;
    case 0x0D:
      column = 0;
      break;
    default:
      if (text_) {
        // The character takes the attribute the cell already has.
        videoMemory_->data()[CellIndex(BiosWord(0x4E), row, column) & windowMask_] = byte;
      }
      if (++column >= columns) {
        column = 0;
        ++row;
      }
      break;
  }
  if (row >= rows) {
    row = rows - 1u;
    // The line coming in takes the attribute of the cell at the cursor.
    const uint32_t at = CellIndex(BiosWord(0x4E), row, column);
    const uint8_t attribute = text_ ? videoMemory_->data()[(at + 1) & windowMask_] : 0;
    ScrollActivePage(1, attribute, 0, 0, static_cast<uint8_t>(rows - 1),
                     static_cast<uint8_t>(columns - 1));
  }
  SetCursorPosition(page, static_cast<uint8_t>(row), static_cast<uint8_t>(column));
  Touch();
}

}  // namespace pc
