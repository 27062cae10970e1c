/*
 * Puts a program file into the emulated memory and leaves the processor ready at its first
 * instruction. LoadProgram reads the whole file, builds the PSP, sets the registers both formats
 * share, and then hands over to the MZ or the .COM loader by the first two bytes. Each loader sets
 * CS, SS, IP and SP, and records the code segment by which the counter tells the program's own
 * offsets from the rest. The machine must already be initialised and its blockEnd final.
 */
#include "program_loader.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace doscount {
namespace {

uint16_t WordAt(const std::vector<uint8_t>& bytes, size_t offset) {
  return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

// The library call updates the segment's cached base along with the selector; the counter reads
// that base to find instructions and the stack.
void SetSegment(Machine& machine, sel_t* segment, uint16_t value) {
  x86emu_set_seg_register(machine.emu, segment, value);
}

// The program segment prefix: INT 20h at 0, the segment past the program's
// block at 2, an empty command tail at 80h.
void BuildPsp(Machine& machine) {
  const uint32_t psp = Machine::Linear(Machine::kPspSegment, 0);
  machine.SetByte(psp, 0xCD);
  machine.SetByte(psp + 1, 0x20);
  machine.SetWord(psp + 2, machine.blockEnd);
  machine.SetWord(psp + 0x2C, 0);  // no environment
  machine.SetByte(psp + 0x80, 0);
  machine.SetByte(psp + 0x81, 0x0D);
  machine.blockParagraphs = machine.blockEnd - Machine::kPspSegment;
}

std::string LoadExe(Machine& machine, const std::vector<uint8_t>& file) {
  if (file.size() < 0x1C) return "the MZ header is cut short";
  const uint32_t lastPageBytes = WordAt(file, 2);
  const uint32_t pages = WordAt(file, 4);
  const uint16_t relocations = WordAt(file, 6);
  const uint32_t headerBytes = uint32_t{WordAt(file, 8)} * 16;
  uint32_t fileBytes = pages * 512;
  // The last page may be partly used, and 0 means it is full: 3 pages with 100 bytes in the last
  // make 1536 - 412 = 1124 bytes.
  if (lastPageBytes != 0) fileBytes -= 512 - lastPageBytes;
  // This check also keeps the subtraction for moduleBytes from going below zero. File bytes past
  // fileBytes are not loaded.
  if (fileBytes > file.size() || headerBytes > fileBytes) return "the MZ header's sizes are wrong";
  const uint16_t load = Machine::kPspSegment + 0x10;
  const uint32_t moduleBytes = fileBytes - headerBytes;
  if (Machine::Linear(load, 0) + moduleBytes > Machine::Linear(machine.blockEnd, 0)) {
    return "the program does not fit in memory";
  }
  for (uint32_t i = 0; i < moduleBytes; ++i) {
    machine.SetByte(Machine::Linear(load, 0) + i, file[headerBytes + i]);
  }
  const uint32_t table = WordAt(file, 0x18);
  for (uint32_t i = 0; i < relocations; ++i) {
    const size_t entry = table + i * 4;
    if (entry + 4 > file.size()) return "the relocation table is cut short";
    const uint32_t at =
        Machine::Linear(static_cast<uint16_t>(load + WordAt(file, entry + 2)), WordAt(file, entry));
    // Each entry is an offset, then a segment relative to the load segment 0810h. Entry
    // 0005h:0010h points at linear 8160h, and a word of 0020h there becomes 0830h. The module must
    // already be copied, since the word is changed in memory.
    machine.SetWord(at, static_cast<uint16_t>(machine.Word(at) + load));
  }
  x86emu_t* emu = machine.emu;
  machine.codeSegment = static_cast<uint16_t>(load + WordAt(file, 0x16));
  SetSegment(machine, emu->x86.R_CS_SEL, machine.codeSegment);
  SetSegment(machine, emu->x86.R_SS_SEL, static_cast<uint16_t>(load + WordAt(file, 0x0E)));
  emu->x86.R_EIP = WordAt(file, 0x14);
  emu->x86.R_ESP = WordAt(file, 0x10);
  return "";
}

std::string LoadCom(Machine& machine, const std::vector<uint8_t>& file) {
  // The segment's 64 KB less the 100h bytes of the PSP and the word at FFFEh, so the largest image
  // ends just below the return address.
  if (file.size() > 0xFF00 - 2) return "the .COM image is larger than its segment";
  const uint32_t base = Machine::Linear(Machine::kPspSegment, 0x100);
  for (size_t i = 0; i < file.size(); ++i) machine.SetByte(base + i, file[i]);
  x86emu_t* emu = machine.emu;
  machine.codeSegment = Machine::kPspSegment;
  SetSegment(machine, emu->x86.R_CS_SEL, Machine::kPspSegment);
  SetSegment(machine, emu->x86.R_SS_SEL, Machine::kPspSegment);
  emu->x86.R_EIP = 0x100;
  // A return from the program lands on the PSP's INT 20h.
  emu->x86.R_ESP = 0xFFFE;
  machine.SetWord(Machine::Linear(Machine::kPspSegment, 0xFFFE), 0);
  return "";
}

}  // namespace

std::string LoadProgram(Machine& machine, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot read " + path;
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  BuildPsp(machine);
  x86emu_t* emu = machine.emu;
  SetSegment(machine, emu->x86.R_DS_SEL, Machine::kPspSegment);
  SetSegment(machine, emu->x86.R_ES_SEL, Machine::kPspSegment);
  // Interrupts enabled, plus bit 1, which always reads as one on x86.
  emu->x86.R_EFLG = 0x0202;
  // The size is tested first, so a file of fewer than two bytes is never indexed and goes to
  // LoadCom.
  const bool mz = file.size() >= 2 &&
                  ((file[0] == 'M' && file[1] == 'Z') || (file[0] == 'Z' && file[1] == 'M'));
  return mz ? LoadExe(machine, file) : LoadCom(machine, file);
}

}  // namespace doscount
