// The emulated display adapter: video memory, the BIOS data area's video
// fields, the CRT controller's start address and cursor, the palette
// registers and the status port, with the INT 10h services as the BIOS of the
// configured adapter (MDA or Hercules, CGA, EGA, VGA, MCGA) answers them.
//
// Video memory is the truth: tests look at cells through the accessors, and
// the terminal view (terminal_view.h) is a consumer that draws the cells that
// changed since its last draw.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/bios_video.h"
#include "platform/pc/display/display_config.h"
#include "platform/tuning.h"

namespace pc {

class HostStdio;
class TerminalView;
struct ScreenFrame;

// One text cell: the character code and its attribute.
struct CellValue {
  uint8_t character = 0x20;
  uint8_t attribute = 0x07;
  bool operator==(const CellValue&) const = default;
};

// A 0-based text position.
struct CursorPlace {
  uint8_t row = 0;
  uint8_t column = 0;
  bool operator==(const CursorPlace&) const = default;
};

class Display {
 public:
  Display();
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;
  ~Display();

  // Powers the adapter on in the configured mode (videoMode, or 3, or 7 on an
  // MDA; a mode the adapter lacks gives that default) with a blank screen;
  // rows 43 (EGA, VGA) or 50 (VGA) give mode 3 with the 8x8 font. When
  // standard output is a terminal (terminalFd, its host descriptor), the
  // terminal view draws on it.
  void Configure(const DisplayConfig& config, HostStdio& stdio, std::optional<int> terminalFd);

  // Output of the console device (CON), as INT 10h function 0Eh writes it on
  // the active page at its BIOS cursor: CR, LF, BS and BEL act, every other
  // byte shows its glyph with the cell's attribute; the whole screen scrolls
  // up when a line feed or a wrap passes the last row.
  void Teletype(uint8_t byte);

  // Draws what changed on the terminal when standard output is one; nothing
  // otherwise. The first draw switches to the terminal's alternate screen,
  // or clears the terminal where it has none. final draws the screen a last
  // time and gives the terminal back, visible cursor, default colours and
  // its settings: from the alternate screen, the terminal's own screen with
  // the final rows that hold text written below what it showed; otherwise
  // the cursor at the start of the row below the drawing. Either way the
  // shell's prompt comes below the screen. Before that, the terminal cursor
  // stands where the hardware cursor does (hidden when the program hid it).
  // See terminal_view.h for a terminal smaller than the screen and one
  // without cursor addressing.
  void Refresh(bool final);

  // Before the process stops on the terminal's suspend key: the terminal
  // as the last draw leaves it, for the shell. Nothing without a view.
  void SuspendView();
  // When it goes on, or after the terminal changed its size: the terminal
  // set up and the whole screen drawn again, if it was ever drawn.
  void RedrawView();

  // Writes the displayed page's text to path: one line per row, each the
  // cells' character bytes exactly as stored (Columns() bytes) and LF. A
  // graphics mode has no cells and gives blank rows.
  void WriteScreenDump(const std::string& path) const;

  // INT 10h services: see platform/bios_video.h for each contract.
  void SetVideoMode(uint8_t mode);
  void SetCursorShape(uint16_t shape);
  // Inline, with what it uses: the program places the cursor for every
  // line it drops. The active page's cursor is the one the CRT controller
  // shows; its address is worked out only when something looks at it (see
  // crtcCursor_).
  void SetCursorPosition(uint8_t page, uint8_t row, uint8_t column) {
    const size_t index = page & 7u;
    const auto place = static_cast<uint16_t>(row << 8 | column);
    SetBiosWordWithin(kCursorWords + 2 * index, place);
    if (index == bda_[0x62]) {
      crtcCursor_ = kCursorPlaced | place;
      changed_ = true;
    }
  }
  platform::bios::CursorAnswer GetCursor(uint8_t page) const;
  void SelectDisplayPage(uint8_t page);
  void ScrollUp(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                uint8_t right);
  void WriteCharacters(uint8_t character, uint8_t page, uint8_t attribute, uint16_t count);
  platform::bios::VideoModeAnswer GetVideoMode() const;
  void SetPaletteRegisters(const uint8_t* registers);
  uint8_t GetFontRows(uint8_t presetDl) const;
  platform::bios::DisplayCombination ReadDisplayCombination() const;
  platform::bios::EgaInformation GetEgaInformation() const;

  // Memory stores by segment:offset. Video memory the adapter decodes in its
  // current mode (B000h or B800h text, A000h graphics) and the BIOS data
  // area (0040h:0000h to 00FFh) take them; stores anywhere else are lost, as
  // on a PC where nothing answers at that address.
  //
  // Inline for the program's every store on the screen, a cursor word in the
  // BIOS data area and an item's few cells in video memory (StoreFewCells);
  // the rest (the offset's wrap, the edges of the window, a word across
  // areas, longer rows) out of line.
  void StoreWord(uint16_t segment, uint16_t offset, uint16_t value) {
    // Both bytes in the BIOS data area, through its own segment, from the
    // cursor words on: the page start and the columns before them, which
    // a placed cursor's address depends on, take the slow way.
    const auto fromCursorWords = static_cast<uint16_t>(offset - kCursorWords);
    if (segment == kBiosDataStart >> 4 &&
        fromCursorWords < kBiosDataEnd - kBiosDataStart - 1 - kCursorWords) {
      SetBiosWordWithin(offset, value);
      changed_ = true;
      return;
    }
    StoreWordSlowly(segment, offset, value);
  }
  void StoreCells(uint16_t segment, uint16_t offset, const uint8_t* characters, uint16_t count,
                  uint8_t attribute);
  // StoreCells of four to kFewCells cells from the start of the window's
  // segment on, where the cells lie one after another in the memory the
  // adapter decodes: the program's every item. An odd offset stores the same
  // bytes there as the cell by cell way. Answers false, having stored
  // nothing, for every other store.
  bool StoreFewCells(uint16_t segment, uint16_t offset, const uint8_t* characters, uint16_t count,
                     uint8_t attribute) {
    const size_t at = offset;
    const size_t cells = count;
    if (std::endian::native != std::endian::little || segment != cellSegment_ ||
        at > fewCellsEnd_) {
      return false;
    }
    // Four to eight cells first, with one test of the count: the program's
    // every item but the text of a count of a million or more.
    uint8_t* const cell = videoMemory_->data() + at;
    if (cells - 4u <= 4u) [[likely]] {
      CopyFourToEightCells(cell, characters, cells, attribute);
    } else if (cells - 9u <= kFewCells - 9u) {
      CopyNineToSixteenCells(cell, characters, cells, attribute);
    } else {
      return false;
    }
    Touch();
    return true;
  }
  // Reads a byte the same way; FFh where nothing answers.
  uint8_t LoadByte(uint16_t segment, uint16_t offset) const;

  // IN from port: 3DAh on a colour adapter, 3BAh on a monochrome one, is the
  // status register (bit 0 and bit 3 follow a retrace pattern); every other
  // port reads FFh.
  uint8_t ReadPort(uint16_t port);

  // Counts one operation of the emulated PC towards the next timed draw, for
  // services that run long without touching the display: the DOS file reads
  // and writes, so that a pass that shows nothing new after its first text
  // still has that text drawn while it runs. The first timed draw comes one
  // redraw interval after power-on, so that a run that ends sooner draws
  // only at its end.
  void Tick() {
    if (Ticking() && --untilClockCheck_ == 0) PeriodicRefresh();
  }
  // Whether Tick() counts at all: while a terminal view has changes to draw.
  bool Ticking() const { return view_ != nullptr && changed_; }

  // Counts an INT 10h call of function ah (kept by the platform functions).
  void CountCall(uint8_t ah) { ++biosCalls_[ah]; }

  // For tests: the state as the adapter holds it.
  Adapter AdapterType() const { return adapter_; }
  bool MonochromeDisplay() const { return monoDisplay_; }
  uint8_t Mode() const { return mode_; }
  bool TextMode() const { return text_; }
  uint8_t Columns() const { return columns_; }
  uint8_t Rows() const { return rows_; }
  uint8_t PageCount() const { return pages_; }
  uint16_t PageBytes() const { return pageBytes_; }
  uint8_t ActivePage() const { return bda_[0x62]; }
  // The page the CRT controller shows (its start address over the page size).
  uint8_t DisplayedPage() const;
  // A cell of a text page (0-based row and column).
  CellValue Cell(uint8_t page, uint8_t row, uint8_t column) const;
  // The character bytes of one row of a page, Columns() long.
  std::string RowText(uint8_t page, uint8_t row) const;
  // The BIOS data area's cursor word of a page.
  CursorPlace Cursor(uint8_t page) const {
    const uint16_t word = BiosWord(static_cast<uint8_t>(0x50 + 2 * (page & 7)));
    return CursorPlace{static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)};
  }
  // The hardware cursor: its place on the displayed page, the shape the CRT
  // controller holds, and whether it shows (on the screen and not switched
  // off).
  CursorPlace HardwareCursor() const;
  uint16_t CursorShape() const { return crtcShape_; }
  bool CursorVisible() const;
  // The palette registers (16 values, then the border colour) and how many
  // times function 10h/02h loaded them.
  const std::array<uint8_t, 17>& Palette() const { return palette_; }
  uint32_t PaletteLoads() const { return paletteLoads_; }
  uint8_t BiosByte(uint8_t offset) const { return bda_[offset]; }
  uint16_t BiosWord(uint8_t offset) const {
    return static_cast<uint16_t>(bda_[offset] | bda_[static_cast<uint8_t>(offset + 1)] << 8);
  }
  uint32_t Bells() const { return bells_; }
  uint32_t BiosCalls(uint8_t ah) const { return biosCalls_[ah]; }
  bool TerminalViewActive() const { return view_ != nullptr; }

 private:
  static constexpr uint32_t kBiosDataStart = 0x400;
  static constexpr uint32_t kBiosDataEnd = 0x500;
  // The offset of page 0's cursor word in the BIOS data area.
  static constexpr uint32_t kCursorWords = 0x50;
  // In crtcCursor_: the cursor placed on the active page at the row and
  // column in the low 16 bits, its address not yet worked out.
  static constexpr uint32_t kCursorPlaced = uint32_t{1} << 31;

  void StoreWordSlowly(uint16_t segment, uint16_t offset, uint16_t value);
  bool Supports(uint8_t mode) const;
  void SetMode(uint8_t mode, uint8_t rows, bool clear);
  // Index into videoMemory_ of a linear address, or -1 when the adapter does
  // not decode it in the current mode.
  int32_t VideoIndex(uint32_t linear) const;
  // Index of the cell (row, column) of page start at pageOffset.
  uint32_t CellIndex(uint16_t pageOffset, uint32_t row, uint32_t column) const {
    return pageOffset + (row * BiosColumns() + column) * 2;
  }
  void PutCell(uint32_t index, uint8_t character, uint8_t attribute);
  void SetBiosWord(uint8_t offset, uint16_t value) {
    bda_[offset] = static_cast<uint8_t>(value);
    bda_[static_cast<uint8_t>(offset + 1)] = static_cast<uint8_t>(value >> 8);
  }
  // The same for a word that lies whole in the area (offset below FFh), as
  // one store of the host.
  void SetBiosWordWithin(size_t offset, uint16_t value) {
    if constexpr (std::endian::native == std::endian::little) {
      __builtin_memcpy(bda_.data() + offset, &value, sizeof value);
    } else {
      bda_[offset] = static_cast<uint8_t>(value);
      bda_[offset + 1] = static_cast<uint8_t>(value >> 8);
    }
  }
  uint8_t BiosColumns() const { return bda_[0x4A] != 0 ? bda_[0x4A] : columns_; }
  uint8_t BiosRows() const;
  // The CRT controller's cursor address (see crtcCursor_).
  uint32_t CursorAddress() const {
    if ((crtcCursor_ & kCursorPlaced) == 0) return crtcCursor_;
    return CellIndex(BiosWord(0x4E), (crtcCursor_ >> 8) & 0xFF, crtcCursor_ & 0xFF);
  }
  // Works a placed cursor's address out, before the page start or the
  // columns it depends on change.
  void FixCursorAddress() { crtcCursor_ = CursorAddress(); }
  void MoveHardwareCursor() {
    const CursorPlace place = Cursor(bda_[0x62]);
    crtcCursor_ = CellIndex(BiosWord(0x4E), place.row, place.column);
    Touch();
  }
  void ScrollActivePage(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                        uint8_t right);
  ScreenFrame Frame() const;
  // Marks a change and, every few thousand operations, looks at the clock
  // to draw on the terminal at a bounded rate. Without a terminal view the
  // count runs all the same, and its end only starts it again: one test on
  // the way of every store. The program's cursor placements and cursor words
  // only mark their change: each comes with a row of cells, which counts.
  void Touch() {
    changed_ = true;
    if (--untilClockCheck_ == 0) PeriodicRefresh();
  }
  // Starts the count of operations to the next look at the clock, and looks
  // there when a view draws.
  void PeriodicRefresh();
  // count cells at cell, each the next of characters and then attribute
  // (display_memory.cpp).
  static void CopyCells(uint8_t* cell, const uint8_t* characters, uint32_t count,
                        uint8_t attribute);
  // The same for four to kFewCells cells, on a little-endian host: four to
  // eight as one vector of eight cells, more as two (over each other below
  // sixteen), so that a count's text of up to ten digits takes the one way.
  // The characters lie in the program's memory, never in the emulated video
  // memory, so they are read before their cells are stored.
  static constexpr uint32_t kFewCells = 16;
  using Bytes16 = uint8_t __attribute__((vector_size(16)));
  using Words2 = uint64_t __attribute__((vector_size(16)));
  static void CopyFewCells(uint8_t* cell, const uint8_t* characters, size_t count,
                           uint8_t attribute) {
    if (count > 8) {
      CopyNineToSixteenCells(cell, characters, count, attribute);
    } else {
      CopyFourToEightCells(cell, characters, count, attribute);
    }
  }
  static void CopyNineToSixteenCells(uint8_t* cell, const uint8_t* characters, size_t count,
                                     uint8_t attribute) {
    StoreEightCells(cell, characters, attribute);
    StoreEightCells(cell + 2 * (count - 8), characters + count - 8, attribute);
  }
  // The first four and the last four, over each other below eight.
  static void CopyFourToEightCells(uint8_t* cell, const uint8_t* characters, size_t count,
                                   uint8_t attribute) {
    uint32_t head = 0;
    uint32_t tail = 0;
    __builtin_memcpy(&head, characters, sizeof head);
    __builtin_memcpy(&tail, characters + count - 4, sizeof tail);
    const uint64_t both = head | uint64_t{tail} << 32;
    const Bytes16 cells = Interleave(reinterpret_cast<Bytes16>(Words2{both, 0}), attribute);
    const auto* const bytes = reinterpret_cast<const uint8_t*>(&cells);
    __builtin_memcpy(cell, bytes, 8);
    __builtin_memcpy(cell + size_t{2} * (count - 4), bytes + 8, 8);
  }
  static void StoreEightCells(uint8_t* cell, const uint8_t* characters, uint8_t attribute) {
    uint64_t eight = 0;
    __builtin_memcpy(&eight, characters, sizeof eight);
    const Bytes16 cells = Interleave(reinterpret_cast<Bytes16>(Words2{eight, 0}), attribute);
    __builtin_memcpy(cell, &cells, sizeof cells);
  }
  // The eight characters in the low half of letters, low first, each
  // followed by attribute. The attribute is spread over eight bytes in a
  // register of the host, which takes fewer steps than a vector's own
  // spreading.
  static Bytes16 Interleave(Bytes16 letters, uint8_t attribute) {
    const uint64_t spread = attribute * uint64_t{0x0101010101010101};
    const auto attributes = reinterpret_cast<Bytes16>(Words2{spread, 0});
    return __builtin_shufflevector(letters, attributes, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6,
                                   22, 7, 23);
  }
  void StartDrawClock();

  Adapter adapter_ = Adapter::kVga;
  bool monoDisplay_ = false;
  uint8_t mode_ = 3;
  bool monochromePorts_ = false;  // the CRT controller answers at 3Bxh, not 3Dxh
  bool text_ = true;
  uint8_t columns_ = 80;
  uint8_t rows_ = 25;
  uint8_t charHeight_ = 16;
  uint16_t pageBytes_ = 0x1000;
  uint8_t pages_ = 8;
  // The adapter decodes [windowBase_, windowBase_ + windowSpan_); memory
  // smaller than the span repeats through it (windowMask_).
  uint32_t windowBase_ = 0xB8000;
  uint32_t windowSpan_ = 0x8000;
  uint32_t windowMask_ = 0x7FFF;
  // The segment of the window's start, and the last offset in it from which
  // kFewCells cells lie one after another in the memory the adapter decodes
  // (the smaller of the window and the memory).
  uint16_t cellSegment_ = 0xB800;
  uint32_t fewCellsEnd_ = 0x8000 - 2 * kFewCells;
  std::unique_ptr<std::array<uint8_t, 0x10000>> videoMemory_;
  std::array<uint8_t, 256> bda_{};
  // CRT controller: start address and cursor address as byte offsets into
  // the window, the cursor's start and end lines. A cursor placed by
  // SetCursorPosition keeps its row and column (kCursorPlaced): its address
  // follows from the page start (4Eh) and the columns (4Ah) in the BIOS data
  // area, which only a mode set, a page select (both set the cursor anew)
  // and StoreWordSlowly (which works the address out first) change.
  uint32_t crtcStart_ = 0;
  uint32_t crtcCursor_ = 0;
  uint16_t crtcShape_ = 0x0607;
  std::array<uint8_t, 17> palette_{};
  uint32_t paletteLoads_ = 0;
  uint32_t statusReads_ = 0;
  uint32_t bells_ = 0;
  std::array<uint32_t, 256> biosCalls_{};
  bool changed_ = false;
  // Operations left to the next look at the clock.
  uint32_t untilClockCheck_ = platform::tuning::kDisplayOperationsPerClockCheck;
  int64_t lastDrawMs_ = 0;
  HostStdio* stdio_ = nullptr;
  std::unique_ptr<TerminalView> view_;
};

}  // namespace pc
