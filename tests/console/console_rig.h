// A machine for console tests: an emulated display of a chosen adapter,
// mode and row count, standard output the console or redirected, and ways
// to read the cells the console wrote, 1-based like its own positions.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "console/console_state.h"
#include "platform/pc/machine/machine.h"
#include "runtime/error_number.h"
#include "support/machine_rig.h"

namespace vorla_test {

struct ScreenSetup {
  pc::Adapter adapter = pc::Adapter::kVga;
  std::optional<uint8_t> videoMode;
  uint8_t rows = 25;
  bool redirected = false;
};

inline ScreenSetup Screen(pc::Adapter adapter, std::optional<uint8_t> videoMode = std::nullopt,
                          uint8_t rows = 25) {
  ScreenSetup setup;
  setup.adapter = adapter;
  setup.videoMode = videoMode;
  setup.rows = rows;
  return setup;
}

class ConsoleRig {
 public:
  explicit ConsoleRig(ScreenSetup setup = {});

  pc::Machine& Machine() { return bench_.Machine(); }
  pc::Display& Display() { return bench_.Machine().display; }
  const vorla::console::ConsoleState& State() const { return vorla::console::State(); }

  std::optional<vorla::ErrorNumber> Trap(const std::function<void()>& body) {
    return bench_.Trap(body);
  }

  // Prints text through PrintText.
  void Print(const std::string& text);
  // The characters of count cells of the console's page from (row, column).
  std::string Text(int row, int column, int count);
  // A whole row of the console's page.
  std::string Row(int row);
  // Fills every cell straight in video memory with attribute 4Eh: each row
  // starts with its marker (the last row with last), dots after it, so that
  // blanking and scrolling show. Needs StartConsole first.
  void FillRows(const std::string& last);
  // The logical cursor as (row, column).
  std::pair<int, int> Logical() const { return {State().row, State().column}; }
  // What reached the redirected standard output so far.
  const std::string& Output() {
    Machine().stdio.Flush();
    return Machine().stdio.Captured();
  }

 private:
  TempDir dir_;
  OperationBench bench_;
};

// The marker FillRows puts at the start of row r: "R" and two digits.
std::string RowMarker(int row);

}  // namespace vorla_test
