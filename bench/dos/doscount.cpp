// doscount: runs a DOS program (an MZ executable or a .COM image) on an
// emulated real-mode PC whose DOS and BIOS services the host answers, and
// counts the instructions the program itself executes. See README.md.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include "instruction_count.h"
#include "machine.h"
#include "program_loader.h"
#include "services.h"

namespace {

const char kUsage[] =
    "Usage: doscount [OPTION]... PROGRAM\n"
    "Run a DOS program on an emulated PC and count the instructions it executes,\n"
    "DOS and BIOS services apart (the host answers them).\n"
    "  --drive DIR       host directory that is drive C:, the current drive (default .)\n"
    "  --stdout FILE     standard output redirected to FILE (default: the console)\n"
    "  --profile FILE    write each executed offset of the program's code segment\n"
    "                    and its count (hexadecimal offset, decimal count)\n"
    "  --calls FILE      write one line per DOS and BIOS call, in order\n"
    "  --screen FILE     write the screen's text at the end\n"
    "  --limit N         stop after N instructions (default 4000000000)\n"
    "  --memory N        the program's block: N paragraphs from the PSP on\n"
    "                    (default: all memory up to A000h)\n"
    "Prints the counts on standard output; exits 0 when the program ended\n"
    "through DOS, 1 otherwise, 2 on a wrong command line.\n";

// An empty path means the option was not given, and main then skips that file.
struct Options {
  std::string program;
  std::string drive = ".";
  std::string output;
  std::string profile;
  std::string calls;
  std::string screen;
  uint64_t limit = 4000000000ULL;
  uint32_t memory = 0;  // paragraphs, 0 for all
};

// Walks the arguments once and fills options in place. False means a missing value, an unknown
// option, a second program name or none at all, and main turns it into exit status 2. Options may
// come before or after the program name.
bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    // Takes the next argument as it stands, even one that starts with a dash, and moves i on so
    // that the loop does not read it again as an option.
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    std::string limit;
    if (option == "--drive") {
      if (!value(options.drive)) return false;
    } else if (option == "--stdout") {
      if (!value(options.output)) return false;
    } else if (option == "--profile") {
      if (!value(options.profile)) return false;
    } else if (option == "--calls") {
      if (!value(options.calls)) return false;
    } else if (option == "--screen") {
      if (!value(options.screen)) return false;
    } else if (option == "--limit") {
      if (!value(limit)) return false;
      options.limit = std::strtoull(limit.c_str(), nullptr, 10);
    } else if (option == "--memory") {
      if (!value(limit)) return false;
      // Base 0 lets the prefix choose the notation, so 4096 and 0x1000 give the same size, while
      // the limit above is decimal only.
      options.memory = static_cast<uint32_t>(std::strtoul(limit.c_str(), nullptr, 0));
    } else if (option == "-h" || option == "--help") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    } else if (!option.empty() && option[0] != '-' && options.program.empty()) {
      options.program = option;
    } else {
      return false;
    }
  }
  return !options.program.empty();
}

bool WriteFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary);
  out << data;
  return static_cast<bool>(out);
}

// One line per offset that ran, in ascending order: an instruction at 100h that ran three times
// gives "0100 3". The longest line is 4 digits, a space, 20 digits, a newline and the NUL, 27
// bytes in all, so it fits the buffer.
std::string Profile(const doscount::InstructionCount& count) {
  std::string text;
  char line[32] = {};
  for (size_t offset = 0; offset < count.byOffset.size(); ++offset) {
    if (count.byOffset[offset] == 0) continue;
    std::snprintf(line, sizeof line, "%04zx %llu\n", offset,
                  static_cast<unsigned long long>(count.byOffset[offset]));
    text += line;
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  doscount::Machine machine;
  doscount::InitMachine(machine);
  machine.drive = options.drive;
  // This has to come before LoadProgram, which writes blockEnd into the PSP and checks the
  // program's size against it. The size is capped at A000h - 0800h = 9800h paragraphs before the
  // cast, so the sum cannot wrap in 16 bits; --memory 0x1000 gives a block end of 1800h.
  if (options.memory != 0) {
    const uint32_t most = doscount::Machine::kMemoryTopSegment - doscount::Machine::kPspSegment;
    machine.blockEnd = static_cast<uint16_t>(doscount::Machine::kPspSegment +
                                             (options.memory < most ? options.memory : most));
  }
  machine.outputRedirected = !options.output.empty();
  machine.logCalls = !options.calls.empty();
  const std::string refused = doscount::LoadProgram(machine, options.program);
  if (!refused.empty()) {
    std::fprintf(stderr, "doscount: %s\n", refused.c_str());
    return 1;
  }
  // The table holds 65536 counters of 8 bytes, 512 KB, so it lives on the heap and not on the
  // stack.
  auto count = std::make_unique<doscount::InstructionCount>();
  doscount::RunCounted(machine, *count, options.limit);

  bool written = true;
  // With &= the right side is evaluated even after an earlier failure, so one unwritable file does
  // not keep the others from being written.
  if (!options.output.empty()) written &= WriteFile(options.output, machine.output);
  if (!options.profile.empty()) written &= WriteFile(options.profile, Profile(*count));
  if (!options.screen.empty()) {
    written &= WriteFile(options.screen, doscount::ScreenText(machine));
  }
  if (!options.calls.empty()) {
    std::string log;
    for (const std::string& line : machine.calls) log += line + "\n";
    written &= WriteFile(options.calls, log);
  }
  // The counts are printed before the outcome is checked, so a run that failed or hit the limit
  // still shows them. The three numbers must not be added up: the total already contains the
  // repetitions and the instructions run elsewhere.
  std::printf("instructions %llu\nrepetitions %llu\nelsewhere %llu\n",
              static_cast<unsigned long long>(count->Total()),
              static_cast<unsigned long long>(count->repetitions),
              static_cast<unsigned long long>(count->elsewhere));
  if (!machine.console.empty()) {
    std::printf("console %zu bytes\n", machine.console.size());
  }
  // Descriptors still in the map when the run ends are closed here.
  for (auto& [handle, fd] : machine.files) close(fd);
  // The emulator is gone after this call, so the steps below read only the machine's own fields.
  x86emu_done(machine.emu);
  if (!written) {
    std::fprintf(stderr, "doscount: cannot write an output file\n");
    return 1;
  }
  if (!machine.exited) {
    std::fprintf(stderr, "doscount: %s\n", machine.failure.c_str());
    return 1;
  }
  // The program's exit code is only reported: a program that ends with 3 prints "exit 3", and
  // doscount itself still returns 0.
  std::printf("exit %u\n", machine.exitCode);
  return 0;
}
