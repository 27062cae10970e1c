// A machine with the chosen adapter made current, for tests that call the
// BIOS video services the way the program does.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/bios_video.h"
#include "platform/pc/machine/machine.h"
#include "support/machine_rig.h"

namespace vorla_test::display {

// Turns an adapter, an optional video mode, a row count and a console flag into a running machine
// for a test. DisplaySetup carries the four values, and DisplayRig puts them into the
// MachineConfig through a callback handed to its ScratchMachine. The references it gives out are
// good only as long as the rig.
struct DisplaySetup {
  DisplaySetup(pc::Adapter adapterIn, std::optional<uint8_t> videoModeIn = {}, uint8_t rowsIn = 25,
               bool outputIsConsoleIn = false)
      : adapter(adapterIn),
        videoMode(videoModeIn),
        rows(rowsIn),
        outputIsConsole(outputIsConsoleIn) {}
  pc::Adapter adapter = pc::Adapter::kVga;
  // Empty leaves the choice of the start mode to the machine.
  std::optional<uint8_t> videoMode;
  uint8_t rows = 25;
  bool outputIsConsole = false;
};

class DisplayRig {
 public:
  DisplayRig(const DisplayRig&) = delete;
  DisplayRig& operator=(const DisplayRig&) = delete;
  explicit DisplayRig(pc::Adapter adapter, std::optional<uint8_t> videoMode = {}, uint8_t rows = 25,
                      bool outputIsConsole = false)
      : DisplayRig(DisplaySetup(adapter, videoMode, rows, outputIsConsole)) {}
  // The callback holds setup by reference, so it may run only during construction: the other
  // constructor passes a temporary.
  explicit DisplayRig(const DisplaySetup& setup)
      : scratch_([&setup](pc::MachineConfig& config) {
          config.adapter = setup.adapter;
          config.videoMode = setup.videoMode;
          config.rows = setup.rows;
          config.outputIsConsole = setup.outputIsConsole;
        }) {}

  pc::Machine& Machine() { return scratch_.Machine(); }
  pc::Display& Display() { return scratch_.Machine().display; }

 private:
  vorla_test::ScratchMachine scratch_;
};

}  // namespace vorla_test::display
