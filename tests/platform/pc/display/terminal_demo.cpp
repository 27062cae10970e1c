// Draws a known screen on the terminal behind standard output through the
// emulated display, for the test that looks at a real terminal.
//   display_terminal_demo final     draws, changes and ends with the last draw
//   display_terminal_demo hold      the same, waiting for a line on standard
//                                   input before the last draw
//   display_terminal_demo periodic  keeps storing and stops without a last
//                                   draw, so only the timed draws show
//   display_terminal_demo reading   stores once, then only reads a file
//                                   through DOS and stops without a last
//                                   draw, so only the reads' timed draws show
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/bios_video.h"
#include "platform/dos_file.h"
#include "platform/pc/machine/machine.h"

namespace bios = platform::bios;

namespace {

void Store(uint8_t row, uint8_t column, const char* text, uint8_t attribute) {
  bios::StoreCells(0xB800, static_cast<uint16_t>((row * 80 + column) * 2),
                   reinterpret_cast<const uint8_t*>(text), static_cast<uint16_t>(std::strlen(text)),
                   attribute);
}

}  // namespace

int main(int argc, char** argv) {
  const auto mode = [argc, argv](const char* name) {
    return argc > 1 && std::strcmp(argv[1], name) == 0;
  };
  const bool periodic = mode("periodic");
  // Drive C: is a folder of the demo's own, with one file to read.
  std::string folder = (std::filesystem::temp_directory_path() / "vorla-demo-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) return 1;
  const std::string data = folder + "/data.bin";
  const int fd = ::open(data.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0 || ::write(fd, "0123456789", 10) != 10) return 1;
  ::close(fd);
  const auto removeFolder = [&folder, &data] {
    ::unlink(data.c_str());
    ::rmdir(folder.c_str());
  };
  pc::MachineConfig config;
  config.drives.push_back(pc::DriveMapping{'C', folder});
  config.inputFd = -1;
  config.outputFd = STDOUT_FILENO;
  config.outputIsConsole = true;
  pc::Machine machine(config);
  pc::CurrentMachine current(machine);

  bios::SetVideoMode(0x03);
  if (periodic) {
    // Each phase stores for many draw intervals.
    const auto keepStoring = [](uint8_t row, const char* text) {
      const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
      while (std::chrono::steady_clock::now() < end) {
        for (int i = 0; i < 1000; ++i) Store(row, 10, text, 0x07);
      }
    };
    keepStoring(5, "PERIODIC");
    bios::SetCursorPosition(0, 20, 4);
    keepStoring(6, "MORE");
    removeFolder();
    std::_Exit(0);  // no last draw
  }
  if (mode("reading")) {
    Store(11, 35, "DUPES: 0 ", 0x07);
    const platform::DosAnswer opened = platform::dos::Open("\\DATA.BIN", 0);
    if (opened.carry) return 1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    uint8_t buffer[4];
    while (std::chrono::steady_clock::now() < end) {
      for (int i = 0; i < 1000; ++i) {
        if (platform::dos::Read(opened.ax, buffer, sizeof buffer).ax == 0) {
          platform::dos::MoveFilePointer(opened.ax, 0, 0);
        }
      }
    }
    removeFolder();
    std::_Exit(0);  // no last draw
  }
  Store(11, 35, "DUPES: 7 ", 0x07);
  Store(2, 0, "\xC9\x82\xB0", 0x1E);
  const char teletype[] = "\r\nTeletype";
  machine.WriteStandardOutput(reinterpret_cast<const uint8_t*>(teletype), std::strlen(teletype));
  machine.display.Refresh(false);
  Store(11, 35, "DUPES: 8 ", 0x07);
  Store(24, 0, "LAST ROW", 0x70);
  bios::SetCursorPosition(0, 11, 44);
  if (mode("hold")) {
    machine.display.Refresh(false);
    char line[64];
    if (::read(STDIN_FILENO, line, sizeof line) < 0) return 1;
  }
  machine.display.Refresh(true);
  removeFolder();
  return 0;
}
