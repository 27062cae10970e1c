#include "machine.h"

namespace doscount {

std::string Machine::String(uint32_t linear) const {
  std::string text;
  for (uint32_t i = 0; i < 128; ++i) {
    const uint8_t byte = Byte(linear + i);
    if (byte == 0) break;
    text.push_back(static_cast<char>(byte));
  }
  return text;
}

void Machine::Stop(uint8_t code) {
  exited = true;
  exitCode = code;
  x86emu_stop(emu);
}

void Machine::Fail(const std::string& why) {
  if (failure.empty()) failure = why;
  x86emu_stop(emu);
}

void InitMachine(Machine& machine) {
  machine.emu = x86emu_new(X86EMU_PERM_RWX, X86EMU_PERM_RW);
  machine.emu->_private = &machine;
  // The emulator works on the host buffer itself, page by page, so that the
  // services and the counter read it without a call.
  for (uint32_t page = 0; page < Machine::kMemoryBytes; page += X86EMU_PAGE_SIZE) {
    x86emu_set_page(machine.emu, page, machine.memory.data() + page);
  }
  x86emu_set_perm(machine.emu, 0, Machine::kMemoryBytes - 1, X86EMU_PERM_RWX | X86EMU_PERM_VALID);

  // Every vector leads to an IRET, until the program sets its own; INT 10h,
  // 20h and 21h never reach theirs, the host answers them.
  const uint32_t stub = Machine::Linear(Machine::kStubSegment, 0);
  machine.SetByte(stub, 0xCF);
  for (uint32_t vector = 0; vector < 256; ++vector) {
    machine.SetWord(vector * 4, 0);
    machine.SetWord(vector * 4 + 2, Machine::kStubSegment);
  }

  // The BIOS data area of an 80x25 colour text screen on page 0.
  machine.SetByte(0x449, 3);
  machine.SetWord(0x44A, 80);
  machine.SetWord(0x44C, 4096);
  machine.SetWord(0x460, 0x0607);
  machine.SetByte(0x484, 24);
  for (uint32_t cell = 0; cell < 80 * 25; ++cell) {
    machine.SetWord(0xB8000 + cell * 2, 0x0720);
  }
}

}  // namespace doscount
