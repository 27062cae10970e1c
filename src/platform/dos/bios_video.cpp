// PC BIOS video services on the real INT 10h, and the stores and port reads
// that reach video memory, the BIOS data area and the CGA status port.
#include "platform/bios_video.h"

#include "platform/dos/service_calls.h"

namespace platform::bios {

using dos_backend::CallVideo;
using dos_backend::OffsetOf;
using dos_backend::Registers;
using dos_backend::Video;

namespace {

uint16_t Pair(uint8_t high, uint8_t low) {
  return static_cast<uint16_t>(high << 8 | low);
}

}  // namespace

void SetVideoMode(uint8_t mode) {
  Video(mode);
}

void SetCursorShape(uint16_t shape) {
  Video(0x0100, 0, shape);
}

void SetCursorPosition(uint8_t page, uint8_t row, uint8_t column) {
  Video(0x0200, Pair(page, 0), 0, Pair(row, column));
}

CursorAnswer GetCursor(uint8_t page) {
  const Registers answer = CallVideo(0x0300, Pair(page, 0));
  return CursorAnswer{static_cast<uint8_t>(answer.dx >> 8), static_cast<uint8_t>(answer.dx),
                      answer.cx};
}

void SelectDisplayPage(uint8_t page) {
  Video(Pair(0x05, page));
}

void ScrollUp(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
              uint8_t right) {
  Video(Pair(0x06, lines), Pair(attribute, 0), Pair(top, left), Pair(bottom, right));
}

void WriteCharacters(uint8_t character, uint8_t page, uint8_t attribute, uint16_t count) {
  Video(Pair(0x09, character), Pair(page, attribute), count);
}

VideoModeAnswer GetVideoMode() {
  const Registers answer = CallVideo(0x0F00);
  return VideoModeAnswer{static_cast<uint8_t>(answer.ax), static_cast<uint8_t>(answer.ax >> 8),
                         static_cast<uint8_t>(answer.bx >> 8)};
}

void SetPaletteRegisters(const uint8_t* registers) {
  // ES:DX: ES holds the program's data segment.
  Video(0x1002, 0, 0, OffsetOf(registers));
}

uint8_t GetFontRows(uint8_t presetDl) {
  return static_cast<uint8_t>(CallVideo(0x1130, 0, 0, presetDl).dx);
}

DisplayCombination ReadDisplayCombination() {
  const Registers answer = CallVideo(0x1A00);
  return DisplayCombination{static_cast<uint8_t>(answer.ax), static_cast<uint8_t>(answer.bx),
                            static_cast<uint8_t>(answer.bx >> 8)};
}

EgaInformation GetEgaInformation() {
  const Registers answer = CallVideo(0x1200, 0x0010);
  return EgaInformation{static_cast<uint8_t>(answer.bx >> 8), static_cast<uint8_t>(answer.bx)};
}

void StoreWord(uint16_t segment, uint16_t offset, uint16_t value) {
  asm volatile(
      "pushw %%es\n\t"
      "movw %w0, %%es\n\t"
      "movw %w2, %%es:(%w1)\n\t"
      "popw %%es"
      :
      : "r"(segment), "b"(offset), "r"(value)
      : "memory");
}

void StoreCells(uint16_t segment, uint16_t offset, const uint8_t* characters, uint16_t count,
                uint8_t attribute) {
  uint16_t source = OffsetOf(characters);
  uint16_t target = offset;
  uint16_t left = count;
  uint16_t cell = Pair(attribute, 0);
  // Each cell is the next character from DS:SI in AL and the attribute in AH,
  // stored at ES:DI.
  asm volatile(
      "pushw %%es\n\t"
      "movw %w[segment], %%es\n\t"
      "jcxz 2f\n"
      "1:\n\t"
      "lodsb\n\t"
      "stosw\n\t"
      "loop 1b\n"
      "2:\n\t"
      "popw %%es"
      : "+S"(source), "+D"(target), "+c"(left), "+a"(cell)
      : [segment] "r"(segment)
      : "memory", "cc");
}

uint8_t ReadPort(uint16_t port) {
  uint8_t value = 0;
  asm volatile("inb %w1, %b0" : "=a"(value) : "d"(port));
  return value;
}

}  // namespace platform::bios
