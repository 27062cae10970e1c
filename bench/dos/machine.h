// The emulated real-mode PC the instruction counter runs a DOS program on:
// one megabyte of memory (and the 64 KB above it) in a host buffer, the
// processor of libx86emu, and what the services answer from (the host
// directory that is drive C:, the files open on it, standard output).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

extern "C" {
#include <x86emu.h>
}

namespace doscount {

// A search of functions 4Eh and 4Fh: the names found, the next to give.
struct Search {
  std::string directory;  // host directory searched
  std::vector<std::string> names;
  size_t next = 0;
};

// One line per service call, for comparing the calls of two builds.
using CallLog = std::vector<std::string>;

struct Machine {
  static constexpr uint32_t kMemoryBytes = 0x110000;
  static constexpr uint16_t kPspSegment = 0x0800;
  static constexpr uint16_t kMemoryTopSegment = 0xA000;
  static constexpr uint16_t kStubSegment = 0xF000;  // an IRET for every vector

  x86emu_t* emu = nullptr;
  std::vector<uint8_t> memory = std::vector<uint8_t>(kMemoryBytes, 0);

  // The program as loaded: the code segment whose instructions are counted.
  uint16_t codeSegment = 0;

  // Drive C: and the open files.
  std::string drive;
  std::map<uint16_t, int> files;  // DOS handle -> host descriptor
  std::map<uint16_t, Search> searches;
  uint16_t nextSearch = 1;
  uint32_t transferArea = 0;  // linear address of the DTA
  uint16_t lastError = 0;     // for function 59h
  uint16_t blockParagraphs = 0;
  // The segment just past the program's block: the top of memory unless
  // --memory gives the block a size.
  uint16_t blockEnd = kMemoryTopSegment;
  uint8_t breakChecking = 1;  // function 33h

  // Standard output: the console, or a file when redirected.
  bool outputRedirected = false;
  std::string output;   // bytes written to handle 1 while redirected
  std::string console;  // bytes written to the console (handle 1 or 06h, 09h)

  bool exited = false;
  uint8_t exitCode = 0;
  std::string failure;  // why the run stopped without the program's exit

  bool logCalls = false;
  CallLog calls;

  uint8_t* At(uint32_t linear) { return &memory[linear % kMemoryBytes]; }
  uint8_t Byte(uint32_t linear) const { return memory[linear % kMemoryBytes]; }
  uint16_t Word(uint32_t linear) const {
    return static_cast<uint16_t>(Byte(linear) | Byte(linear + 1) << 8);
  }
  void SetByte(uint32_t linear, uint8_t value) { memory[linear % kMemoryBytes] = value; }
  void SetWord(uint32_t linear, uint16_t value) {
    SetByte(linear, static_cast<uint8_t>(value));
    SetByte(linear + 1, static_cast<uint8_t>(value >> 8));
  }
  static uint32_t Linear(uint16_t segment, uint16_t offset) {
    return (uint32_t{segment} << 4) + offset;
  }
  // The NUL-terminated string at the linear address (at most 128 bytes).
  std::string String(uint32_t linear) const;

  void Stop(uint8_t code);
  void Fail(const std::string& why);
  void Log(const std::string& line) {
    if (logCalls) calls.push_back(line);
  }
};

// Sets up the memory, the interrupt vectors, the BIOS data area and the
// processor; the program is loaded by LoadProgram.
void InitMachine(Machine& machine);

}  // namespace doscount
