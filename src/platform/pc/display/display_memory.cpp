// Memory stores and loads, the status port, and the cells and cursor as the
// tests see them.
#include "platform/pc/display/display.h"

namespace pc {
namespace {

uint32_t Linear(uint16_t segment, uint16_t offset) {
  return (static_cast<uint32_t>(segment) << 4) + offset;
}

// Four bytes, low first, each into the low byte of its own 16-bit lane.
uint64_t SpreadCells(uint32_t four) {
  uint64_t x = four;
  x = (x | x << 16) & uint64_t{0x0000FFFF0000FFFF};
  return (x | x << 8) & uint64_t{0x00FF00FF00FF00FF};
}

}  // namespace

int32_t Display::VideoIndex(uint32_t linear) const {
  const uint32_t relative = linear - windowBase_;
  if (relative >= windowSpan_) return -1;
  return static_cast<int32_t>(relative & windowMask_);
}

void Display::StoreWordSlowly(uint16_t segment, uint16_t offset, uint16_t value) {
  FixCursorAddress();
  const uint32_t linear = Linear(segment, offset);
  const auto low = static_cast<uint8_t>(value);
  const auto high = static_cast<uint8_t>(value >> 8);
  // Both bytes in the BIOS data area, or both in video memory: the common
  // cases, a cursor word or a cell, stored at once.
  if (offset != 0xFFFF) {
    if (linear >= kBiosDataStart && linear + 1 < kBiosDataEnd) {
      bda_[linear - kBiosDataStart] = low;
      bda_[linear + 1 - kBiosDataStart] = high;
      Touch();
      return;
    }
    const uint32_t relative = linear - windowBase_;
    if (relative + 1 < windowSpan_) {
      uint8_t* memory = videoMemory_->data();
      memory[relative & windowMask_] = low;
      memory[(relative + 1) & windowMask_] = high;
      Touch();
      return;
    }
  }
  for (uint16_t i = 0; i < 2; ++i) {
    // The offset wraps inside the segment, as a word store at FFFFh does.
    const uint32_t linear = Linear(segment, static_cast<uint16_t>(offset + i));
    const uint8_t byte = static_cast<uint8_t>(value >> (8 * i));
    if (linear >= kBiosDataStart && linear < kBiosDataEnd) {
      bda_[linear - kBiosDataStart] = byte;
    } else if (const int32_t index = VideoIndex(linear); index >= 0) {
      videoMemory_->data()[index] = byte;
    }
  }
  Touch();
}

void Display::CopyCells(uint8_t* cell, const uint8_t* characters, uint32_t count,
                        uint8_t attribute) {
  if constexpr (std::endian::native == std::endian::little) {
    // kFewCells at a time, then the rest: four or more as one group, fewer
    // each in its place.
    for (; count > kFewCells; count -= kFewCells) {
      CopyFewCells(cell, characters, kFewCells, attribute);
      cell += size_t{2} * kFewCells;
      characters += kFewCells;
    }
    if (count >= 4) {
      CopyFewCells(cell, characters, count, attribute);
      return;
    }
    if (count == 0) return;
    // One to three: the first, the middle and the last character, each in
    // its place (the same one twice for fewer than three).
    const uint32_t middle = count >> 1;
    const uint32_t last = count - 1;
    const uint64_t cells = SpreadCells(characters[0] | uint32_t{characters[middle]} << 8 * middle |
                                       uint32_t{characters[last]} << 8 * last) |
                           attribute * uint64_t{0x0100010001000100};
    if (count == 1) {
      const auto one = static_cast<uint16_t>(cells);
      __builtin_memcpy(cell, &one, sizeof one);
      return;
    }
    const auto two = static_cast<uint32_t>(cells);
    __builtin_memcpy(cell, &two, sizeof two);
    if (count == 3) {
      const auto third = static_cast<uint16_t>(cells >> 32);
      __builtin_memcpy(cell + 4, &third, sizeof third);
    }
  } else {
    for (uint32_t i = 0; i < count; ++i, cell += 2) {
      cell[0] = characters[i];
      cell[1] = attribute;
    }
  }
}

void Display::StoreCells(uint16_t segment, uint16_t offset, const uint8_t* characters,
                         uint16_t count, uint8_t attribute) {
  const uint32_t relative = Linear(segment, offset) - windowBase_;
  const uint32_t bytes = 2u * count;
  if (relative < windowSpan_ && bytes <= windowSpan_ - relative &&
      static_cast<uint32_t>(offset) + bytes <= 0x10000 && (relative & 1) == 0) {
    // Whole cells inside the window: the common case, a row of text.
    uint8_t* memory = videoMemory_->data();
    const uint32_t first = relative & windowMask_;
    if (first + bytes <= windowMask_ + 1) {
      // No wrap through smaller memory: the cells lie one after another.
      CopyCells(memory + first, characters, count, attribute);
    } else {
      for (uint32_t i = 0; i < count; ++i) {
        const uint32_t index = (relative + 2 * i) & windowMask_;
        memory[index] = characters[i];
        memory[index + 1] = attribute;
      }
    }
  } else {
    for (uint16_t i = 0; i < count; ++i) {
      StoreWordSlowly(segment, static_cast<uint16_t>(offset + 2 * i),
                      static_cast<uint16_t>(characters[i] | attribute << 8));
    }
  }
  Touch();
}

uint8_t Display::LoadByte(uint16_t segment, uint16_t offset) const {
  const uint32_t linear = Linear(segment, offset);
  if (linear >= kBiosDataStart && linear < kBiosDataEnd) return bda_[linear - kBiosDataStart];
  const int32_t index = VideoIndex(linear);
  return index >= 0 ? videoMemory_->data()[index] : 0xFF;
}

uint8_t Display::ReadPort(uint16_t port) {
  if (port != (monochromePorts_ ? 0x3BA : 0x3DA)) return 0xFF;
  // A frame as the status register shows it, one step per read: a short
  // vertical retrace (bits 3 and 0), then lines whose horizontal retrace
  // (bit 0) comes every other read.
  const uint32_t step = statusReads_++ % 64;
  if (step < 4) return 0x09;
  return static_cast<uint8_t>(step & 1);
}

uint8_t Display::DisplayedPage() const {
  return static_cast<uint8_t>(crtcStart_ / pageBytes_);
}

CellValue Display::Cell(uint8_t page, uint8_t row, uint8_t column) const {
  const uint32_t index = page * static_cast<uint32_t>(pageBytes_) +
                         (static_cast<uint32_t>(row) * columns_ + column) * 2;
  const uint8_t* memory = videoMemory_->data();
  return CellValue{memory[index & windowMask_], memory[(index + 1) & windowMask_]};
}

std::string Display::RowText(uint8_t page, uint8_t row) const {
  std::string text;
  for (uint8_t column = 0; column < columns_; ++column) {
    text += static_cast<char>(Cell(page, row, column).character);
  }
  return text;
}

CursorPlace Display::HardwareCursor() const {
  const uint32_t cell = ((CursorAddress() - crtcStart_) & windowMask_) / 2;
  const uint32_t row = cell / columns_;
  return CursorPlace{static_cast<uint8_t>(row > 0xFF ? 0xFF : row),
                     static_cast<uint8_t>(cell % columns_)};
}

bool Display::CursorVisible() const {
  if (!text_) return false;
  const uint8_t start = static_cast<uint8_t>(crtcShape_ >> 8);
  const uint8_t end = static_cast<uint8_t>(crtcShape_);
  // Start-line bits 5-6 = 01 switch the cursor off; a VGA or MCGA also
  // shows none when the start line lies below the end line.
  if ((start & 0x60) == 0x20) return false;
  const bool vgaClass = adapter_ == Adapter::kVga || adapter_ == Adapter::kMcga;
  if (vgaClass && (start & 0x1F) > (end & 0x1F)) return false;
  return CursorAddress() >= crtcStart_ && HardwareCursor().row < rows_;
}

}  // namespace pc
