// The fatal report: what a failure that cannot be trapped writes, one byte at
// a time through function 06h, so that it reaches standard output wherever
// that is redirected.
#include "runtime/fatal_report.h"

#include <cstdint>

#include "platform/dos_process.h"
#include "runtime/error_trap_state.h"

namespace vorla {
namespace {

constexpr char kModuleName[] = "VORLA   ";

// The error numbers that have a printable message of their own.
bool IsPrintable(uint16_t n) {
  switch (n) {
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 9:
    case 10:
    case 11:
    case 13:
    case 14:
    case 16:
    case 19:
    case 20:
    case 24:
    case 25:
    case 27:
    case 39:
    case 40:
    case 61:
    case 62:
    case 63:
    case 64:
      return true;
    default:
      return (n >= 50 && n <= 59) || (n >= 67 && n <= 76);
  }
}

void WriteByte(uint8_t byte) {
  platform::dos::DirectConsoleOutput(byte);
}

void WriteDecimal(uint16_t value) {
  char digits[6];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value = static_cast<uint16_t>(value / 10);
  } while (value != 0);
  while (count > 0) WriteByte(static_cast<uint8_t>(digits[--count]));
}

void WriteHex4(uint16_t value) {
  constexpr char kHex[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) {
    WriteByte(static_cast<uint8_t>(kHex[(value >> shift) & 0xF]));
  }
}

}  // namespace

void WriteDirect(const char* text) {
  while (*text != '\0') WriteByte(static_cast<uint8_t>(*text++));
}

void WriteFatalReport() {
  const ErrorTrapState& state = TrapState();
  const uint16_t n = ToInt(state.errorNumber);
  WriteDirect("\r\n");
  if (n > kLastTrappableError) {
    WriteDirect("Internal error");
  } else if (IsPrintable(n)) {
    WriteDirect("Error ");
    WriteByte(static_cast<uint8_t>('0' + n / 10));
    WriteByte(static_cast<uint8_t>('0' + n % 10));
    WriteDirect(" occurred");
  } else {
    WriteDirect("Unprintable error");
  }
  if (n <= kLastTrappableError || state.errorNumber == ErrorNumber::kStringSpaceDamaged) {
    WriteDirect(" in line ");
    WriteDecimal(state.position.line);
    WriteDirect(" of module ");
    WriteDirect(kModuleName);
    WriteDirect(" at address ");
    WriteHex4(state.position.segment);
    WriteByte(':');
    WriteHex4(state.position.offset);
  }
  WriteDirect("\r\n");
}

}  // namespace vorla
