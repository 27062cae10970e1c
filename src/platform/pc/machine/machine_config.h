// How an emulated PC is set up: what the launcher's options and the tests
// choose.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/pc/display/display_config.h"
#include "platform/pc/drives/drive_mapping.h"

namespace pc {

// Its base is the display's own setup (adapter, start mode, rows), which
// the machine hands to the display as it is.
struct MachineConfig : DisplayConfig {
  // The first drive is the current drive.
  std::vector<DriveMapping> drives;
  uint8_t dosMajor = 5;
  uint8_t dosMinor = 0;
  // Conventional memory DOS has free for the program's block, in paragraphs
  // of 16 bytes.
  uint32_t memoryParagraphs = 640 * 64;
  // Free space of the current drive; none means what the host has.
  std::optional<uint64_t> freeBytes;
  // Every DOS call that would change the current drive meets critical
  // error 0 (write-protected).
  bool writeProtect = false;
  // At the end, the screen's text goes here, one line per row.
  std::string screenDumpPath;
  // Host descriptors behind standard input and output; -1 for output
  // captures it in memory (tests).
  int inputFd = 0;
  int outputFd = 1;
  bool inputIsConsole = false;
  bool outputIsConsole = false;
  // Tests' instruments in front of the DOS kernel: the call log, the fault
  // plan and the record of critical errors and syncs. A plain run has none.
  bool instruments = true;
};

}  // namespace pc
