// DIRECT.COM: the route file's job done as directly as a DOS program can,
// the floor VORLA.EXE's instruction counts are measured against. Large
// reads into one buffer; each line found by a scan for a byte below 20h,
// compared in place with the last kept line, which stays where it was read
// (copied aside only when the buffer is refilled); kept lines gathered into
// large writes. Each dropped line changes only the count's changed digits in
// video memory; with standard output redirected the label and the count go
// there one byte per function 40h call, with a new line before an item that
// would pass column 80, as VORLA.EXE prints them.
//
// Lines of up to kCarryBytes bytes; anything else, and any DOS failure,
// ends it with exit code 1.
#include <cstdint>

namespace {

constexpr uint16_t kCarryBytes = 8192;  // room for the line a read cuts
constexpr uint16_t kReadBytes = 16384;
constexpr uint16_t kWriteBytes = 16384;
constexpr uint16_t kScreenColumns = 80;
// Row 12, column 36, 1-based: the label; the count's text follows it.
constexpr uint16_t kLabelCell = (11 * kScreenColumns + 35) * 2;
constexpr uint16_t kNumberCell = kLabelCell + 6 * 2;

constexpr char kRoutePath[] = "\\zul\\system\\hroute.sys";
constexpr char kNewPath[] = "\\zul\\system\\hroute.new";
constexpr char kFirstDisplay[] = "DUPES: 0";
constexpr char kLabel[] = "DUPES:";

uint16_t Offset(const void* pointer) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(pointer));
}

struct Answer {
  uint16_t ax = 0;
  bool carry = false;
};

Answer Dos(uint16_t ax, uint16_t bx, uint16_t cx, const void* dx) {
  Answer answer;
  answer.ax = ax;
  asm volatile("int $0x21"
               : "+a"(answer.ax), "=@ccc"(answer.carry)
               : "b"(bx), "c"(cx), "d"(Offset(dx))
               : "memory");
  return answer;
}

[[noreturn]] void Exit(uint8_t code) {
  asm volatile("int $0x21" : : "a"(static_cast<uint16_t>(0x4C00 | code)));
  __builtin_unreachable();
}

uint16_t Checked(Answer answer) {
  if (answer.carry) Exit(1);
  return answer.ax;
}

// Each byte its own function 40h call on standard output.
void WriteEachByte(const uint8_t* bytes, uint16_t count) {
  if (count == 0) return;
  uint16_t at = Offset(bytes);
  asm volatile(
      "1:\n\t"
      "movb $0x40, %%ah\n\t"
      "int $0x21\n\t"
      "incw %%dx\n\t"
      "decw %%si\n\t"
      "jnz 1b"
      : "+d"(at), "+S"(count)
      : "b"(1), "c"(1)
      : "ax", "memory", "cc");
}

// A cell of the text screen, through FS, which holds B800h.
void StoreCell(uint16_t offset, uint8_t character) {
  asm volatile("movw %w1, %%fs:(%0)"
               :
               : "r"(uint32_t{offset}), "r"(static_cast<uint16_t>(0x0700 | character))
               : "memory");
}

struct State {
  bool redirected = false;
  uint8_t column = 1;  // of redirected output
  // The count's text: a blank, the digits, a blank.
  uint8_t number[12] = {' ', '0', ' '};
  uint16_t numberLength = 3;
  uint16_t outputUsed = 0;
  uint16_t newHandle = 0;
  const uint8_t* kept = nullptr;
  uint16_t keptLength = 0;
};

State state;

// The buffers lie past the image and its static data, uncleared.
extern "C" uint8_t vorlaStaticEnd[];
uint8_t* const input = vorlaStaticEnd;  // kCarryBytes, then kReadBytes and a NUL
uint8_t* const output = input + kCarryBytes + kReadBytes + 16;
uint8_t* const keptCopy = output + kWriteBytes;

void Print(const uint8_t* bytes, uint16_t length) {
  if (state.column - 1 + length > kScreenColumns && state.column > 1) {
    static const uint8_t kNewLine[] = {'\r', '\n'};
    WriteEachByte(kNewLine, 2);
    state.column = 1;
  }
  WriteEachByte(bytes, length);
  state.column = static_cast<uint8_t>(state.column + length);
}

// One more dropped line: the count's text counted up in place.
void CountDuplicate() {
  uint16_t at = static_cast<uint16_t>(state.numberLength - 2);
  while (at > 0 && state.number[at] == '9') state.number[at--] = '0';
  bool longer = false;
  if (at > 0) {
    ++state.number[at];
  } else {
    state.number[1] = '1';
    state.number[state.numberLength - 1] = '0';
    state.number[state.numberLength] = ' ';
    ++state.numberLength;
    longer = true;
    at = 1;
  }
  if (state.redirected) {
    Print(reinterpret_cast<const uint8_t*>(kLabel), 6);
    Print(state.number, state.numberLength);
    return;
  }
  // The digits from the first changed one on; the whole text when it grew.
  const uint16_t last = longer ? state.numberLength - 1 : state.numberLength - 2;
  for (uint16_t i = at; i <= last; ++i) {
    StoreCell(static_cast<uint16_t>(kNumberCell + i * 2), state.number[i]);
  }
}

void Flush() {
  if (state.outputUsed == 0) return;
  if (Checked(Dos(0x4000, state.newHandle, state.outputUsed, output)) != state.outputUsed) Exit(1);
  state.outputUsed = 0;
}

bool Equal(const uint8_t* a, const uint8_t* b, uint16_t length) {
  bool equal = true;
  asm volatile("repe cmpsb" : "+S"(a), "+D"(b), "+c"(length), "=@ccz"(equal) : : "memory");
  return equal;
}

void Line(const uint8_t* bytes, uint16_t length) {
  if (length == state.keptLength && (length == 0 || Equal(bytes, state.kept, length))) {
    CountDuplicate();
    return;
  }
  if (state.outputUsed + length + 2u > kWriteBytes) Flush();
  if (length + 2u > kWriteBytes) Exit(1);
  __builtin_memcpy(output + state.outputUsed, bytes, length);
  output[state.outputUsed + length] = '\r';
  output[state.outputUsed + length + 1] = '\n';
  state.outputUsed = static_cast<uint16_t>(state.outputUsed + length + 2);
  state.kept = bytes;
  state.keptLength = length;
}

// The first byte below 20h from at on; the NUL after the data stops it.
// Four bytes a round: nine instructions for four bytes.
uint8_t* FindControlByte(uint8_t* at) {
  uint16_t offset = Offset(at);
  asm("1:\n\t"
      "cmpb $0x1F, (%w0)\n\t"
      "jbe 5f\n\t"
      "cmpb $0x1F, 1(%w0)\n\t"
      "jbe 4f\n\t"
      "cmpb $0x1F, 2(%w0)\n\t"
      "jbe 3f\n\t"
      "cmpb $0x1F, 3(%w0)\n\t"
      "jbe 2f\n\t"
      "addw $4, %w0\n\t"
      "jmp 1b\n"
      "2:\n\t"
      "incw %w0\n"
      "3:\n\t"
      "incw %w0\n"
      "4:\n\t"
      "incw %w0\n"
      "5:"
      : "+b"(offset)
      :
      : "memory", "cc");
  return reinterpret_cast<uint8_t*>(uintptr_t{offset});
}

bool InInput(const uint8_t* at) {
  return at >= input && at < input + kCarryBytes + kReadBytes + 1;
}

void CopyLines(uint16_t routeHandle) {
  uint8_t* const readArea = input + kCarryBytes;
  uint8_t* start = readArea;
  uint8_t* end = readArea;
  uint8_t* p = readArea;
  *end = 0;
  bool atEnd = false;
  bool lfMayFollow = false;
  for (;;) {
    p = FindControlByte(p);
    if (p == end) {
      if (atEnd) break;
      // The line the read cut goes just below the read area, and the kept
      // line out of the buffer's way.
      const auto partial = static_cast<uint16_t>(p - start);
      if (partial > kCarryBytes) Exit(1);
      if (InInput(state.kept)) {
        if (state.keptLength > kCarryBytes) Exit(1);
        __builtin_memcpy(keptCopy, state.kept, state.keptLength);
        state.kept = keptCopy;
      }
      __builtin_memmove(readArea - partial, start, partial);
      start = readArea - partial;
      p = readArea;
      const uint16_t got = Checked(Dos(0x3F00, routeHandle, kReadBytes, readArea));
      end = readArea + got;
      *end = 0;
      if (got == 0) atEnd = true;
      if (lfMayFollow && got != 0 && *p == '\n') start = ++p;
      lfMayFollow = false;
      continue;
    }
    const uint8_t byte = *p;
    if (byte == '\r') {
      Line(start, static_cast<uint16_t>(p - start));
      start = ++p;
      if (p == end) {
        lfMayFollow = true;
      } else if (*p == '\n') {
        start = ++p;
      }
    } else if (byte == 0) {
      // A NUL is dropped: the rest moves down over it.
      __builtin_memmove(p, p + 1, static_cast<uint16_t>(end - p));
      --end;
    } else if (byte == 0x1A) {
      break;  // Ctrl-Z ends the data
    } else {
      ++p;  // any other control byte is data
    }
  }
  if (p > start) Line(start, static_cast<uint16_t>(p - start));
}

}  // namespace

extern "C" [[gnu::regparm(3)]] uint8_t ComMain() {
  asm volatile("movw %w0, %%fs" : : "r"(static_cast<uint16_t>(0xB800)));
  uint16_t information = 0;
  asm volatile("int $0x21" : "=d"(information) : "a"(0x4400), "b"(1) : "cc");
  state.redirected = (information & 0x80) == 0 || (information & 0x03) == 0;
  // The whole screen blank.
  asm volatile("int $0x10" : : "a"(0x0600), "b"(0x0700), "c"(0), "d"(0x184F) : "memory");
  if (state.redirected) {
    Print(reinterpret_cast<const uint8_t*>(kFirstDisplay), 8);
  } else {
    for (uint16_t i = 0; i < 8; ++i) {
      StoreCell(static_cast<uint16_t>(kLabelCell + i * 2), static_cast<uint8_t>(kFirstDisplay[i]));
    }
  }
  const uint16_t route = Checked(Dos(0x3D00, 0, 0, kRoutePath));
  state.newHandle = Checked(Dos(0x3C00, 0, 0, kNewPath));
  CopyLines(route);
  Checked(Dos(0x3E00, route, 0, nullptr));
  Flush();
  Checked(Dos(0x3E00, state.newHandle, 0, nullptr));
  Checked(Dos(0x4100, 0, 0, kRoutePath));
  Answer renamed;
  renamed.ax = 0x5600;
  asm volatile("int $0x21"
               : "+a"(renamed.ax), "=@ccc"(renamed.carry)
               : "d"(Offset(kNewPath)), "D"(Offset(kRoutePath))
               : "memory");
  return renamed.carry ? 1 : 0;
}
