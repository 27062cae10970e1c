#include "instruction_count.h"

#include "services.h"

namespace doscount {
namespace {

InstructionCount* counting = nullptr;

bool IsPrefix(uint8_t byte) {
  switch (byte) {
    case 0x26:
    case 0x2E:
    case 0x36:
    case 0x3E:
    case 0x64:
    case 0x65:
    case 0x66:
    case 0x67:
    case 0xF0:
    case 0xF2:
    case 0xF3:
      return true;
    default:
      return false;
  }
}

bool IsStringInstruction(uint8_t opcode) {
  return (opcode >= 0xA4 && opcode <= 0xA7) || (opcode >= 0xAA && opcode <= 0xAF) ||
         (opcode >= 0x6C && opcode <= 0x6F);
}

// The repetitions of the string instruction that ran last, now that CX
// shows how many there were.
void SettleRepetitions(const x86emu_t* emu, InstructionCount& count) {
  if (!count.repeating) return;
  count.repeating = false;
  const uint32_t after = count.wideCount ? emu->x86.R_ECX : emu->x86.R_CX;
  const uint32_t done = count.countBefore - after;
  if (done <= 1) return;
  count.repetitions += done - 1;
  if (count.inCodeSegment) {
    count.byOffset[count.repeatOffset] += done - 1;
  } else {
    count.elsewhere += done - 1;
  }
}

// The emulator's PUSHF leaves out bits 12 to 14 of FLAGS (IOPL and NT),
// which a 386 keeps in real mode and which the program's processor test
// looks at: they are put into the pushed word, now on top of the stack.
void KeepPushedFlags(Machine& machine, InstructionCount& count) {
  if (!count.pushedFlags) return;
  count.pushedFlags = false;
  x86emu_t* emu = machine.emu;
  const uint32_t top = emu->x86.R_SS_BASE + static_cast<uint16_t>(emu->x86.R_SP);
  machine.SetWord(
      top, static_cast<uint16_t>((machine.Word(top) & ~0x7000u) | (emu->x86.R_FLG & 0x7000u)));
}

int OnInstruction(x86emu_t* emu) {
  auto& machine = *static_cast<Machine*>(emu->_private);
  InstructionCount& count = *counting;
  SettleRepetitions(emu, count);
  KeepPushedFlags(machine, count);
  const bool inCode = emu->x86.R_CS == machine.codeSegment;
  const auto offset = static_cast<uint16_t>(emu->x86.R_EIP);
  if (inCode) {
    ++count.byOffset[offset];
  } else {
    ++count.elsewhere;
  }
  // A REP or REPE/REPNE prefix before a string instruction.
  uint32_t at = emu->x86.R_CS_BASE + emu->x86.R_EIP;
  bool repeated = false;
  bool wide = false;
  for (int i = 0; i < 15 && IsPrefix(machine.Byte(at)); ++i, ++at) {
    const uint8_t prefix = machine.Byte(at);
    if (prefix == 0xF2 || prefix == 0xF3) repeated = true;
    if (prefix == 0x67) wide = true;
  }
  if (machine.Byte(at) == 0x9C) count.pushedFlags = true;
  if (repeated && IsStringInstruction(machine.Byte(at))) {
    count.repeating = true;
    count.inCodeSegment = inCode;
    count.repeatOffset = offset;
    count.wideCount = wide;
    count.countBefore = wide ? emu->x86.R_ECX : emu->x86.R_CX;
  }
  return 0;
}

int OnInterrupt(x86emu_t* emu, u8 number, unsigned type) {
  auto& machine = *static_cast<Machine*>(emu->_private);
  if ((type & 0xFF) != INTR_TYPE_SOFT) return 0;
  switch (number) {
    case 0x10:
      CallVideo(machine);
      return 1;
    case 0x20:
      machine.Log("20");
      machine.Stop(0);
      return 1;
    case 0x21:
      CallDos(machine);
      return 1;
    default:
      return 0;  // through the vector: the program's own handler, or an IRET
  }
}

}  // namespace

uint64_t InstructionCount::Total() const {
  uint64_t total = elsewhere;
  for (const uint64_t n : byOffset) total += n;
  return total;
}

void RunCounted(Machine& machine, InstructionCount& count, uint64_t limit) {
  counting = &count;
  x86emu_set_code_handler(machine.emu, OnInstruction);
  x86emu_set_intr_handler(machine.emu, OnInterrupt);
  machine.emu->max_instr = limit;
  const unsigned stopped = x86emu_run(machine.emu, X86EMU_RUN_MAX_INSTR | X86EMU_RUN_LOOP);
  SettleRepetitions(machine.emu, count);
  if (!machine.exited && machine.failure.empty()) {
    if ((stopped & X86EMU_RUN_MAX_INSTR) != 0) {
      machine.failure = "the program ran past the instruction limit";
    } else if ((stopped & X86EMU_RUN_LOOP) != 0) {
      machine.failure = "the program loops on one instruction";
    } else {
      machine.failure = "the emulator stopped";
    }
  }
  counting = nullptr;
}

}  // namespace doscount
