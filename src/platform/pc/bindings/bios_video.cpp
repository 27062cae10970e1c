// The BIOS video services of the emulated PC: each INT 10h function is
// counted and answered by the display of the current machine.
#include "platform/bios_video.h"

#include "platform/pc/machine/machine.h"

namespace platform::bios {
namespace {

pc::Display& Video(uint8_t ah) {
  pc::Display& display = pc::Current().display;
  display.CountCall(ah);
  return display;
}

// Its arguments as wide as the inline way holds them, so that the way there
// widens nothing again.
[[gnu::noinline]] void StoreCellsSlowly(uint32_t segment, uint32_t offset,
                                        const uint8_t* characters, uint32_t count,
                                        uint32_t attribute) {
  pc::Current().display.StoreCells(static_cast<uint16_t>(segment), static_cast<uint16_t>(offset),
                                   characters, static_cast<uint16_t>(count),
                                   static_cast<uint8_t>(attribute));
}

}  // namespace

void SetVideoMode(uint8_t mode) {
  Video(0x00).SetVideoMode(mode);
}

void SetCursorShape(uint16_t shape) {
  Video(0x01).SetCursorShape(shape);
}

void SetCursorPosition(uint8_t page, uint8_t row, uint8_t column) {
  Video(0x02).SetCursorPosition(page, row, column);
}

CursorAnswer GetCursor(uint8_t page) {
  return Video(0x03).GetCursor(page);
}

void SelectDisplayPage(uint8_t page) {
  Video(0x05).SelectDisplayPage(page);
}

void ScrollUp(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
              uint8_t right) {
  Video(0x06).ScrollUp(lines, attribute, top, left, bottom, right);
}

void WriteCharacters(uint8_t character, uint8_t page, uint8_t attribute, uint16_t count) {
  Video(0x09).WriteCharacters(character, page, attribute, count);
}

VideoModeAnswer GetVideoMode() {
  return Video(0x0F).GetVideoMode();
}

void SetPaletteRegisters(const uint8_t* registers) {
  Video(0x10).SetPaletteRegisters(registers);
}

uint8_t GetFontRows(uint8_t presetDl) {
  return Video(0x11).GetFontRows(presetDl);
}

DisplayCombination ReadDisplayCombination() {
  return Video(0x1A).ReadDisplayCombination();
}

EgaInformation GetEgaInformation() {
  return Video(0x12).GetEgaInformation();
}

void StoreWord(uint16_t segment, uint16_t offset, uint16_t value) {
  pc::Current().display.StoreWord(segment, offset, value);
}

// The program's items take the display's inline way; the rest its call,
// from a function of the same arguments, so that the inline way keeps them
// where they came.
void StoreCells(uint16_t segment, uint16_t offset, const uint8_t* characters, uint16_t count,
                uint8_t attribute) {
  if (pc::Current().display.StoreFewCells(segment, offset, characters, count, attribute)) return;
  StoreCellsSlowly(segment, offset, characters, count, attribute);
}

uint8_t ReadPort(uint16_t port) {
  return pc::Current().display.ReadPort(port);
}

}  // namespace platform::bios
