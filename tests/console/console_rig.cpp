#include "console_rig.h"

#include <cstdio>

#include "console/console.h"

namespace vorla_test {
namespace {

pc::MachineConfig ConfigFor(const TempDir& dir, const ScreenSetup& setup) {
  pc::MachineConfig config = TestConfig(dir);
  config.adapter = setup.adapter;
  config.videoMode = setup.videoMode;
  config.rows = setup.rows;
  config.outputIsConsole = !setup.redirected;
  return config;
}

}  // namespace

ConsoleRig::ConsoleRig(ScreenSetup setup) : bench_(ConfigFor(dir_, setup)) {}

void ConsoleRig::Print(const std::string& text) {
  vorla::PrintText(reinterpret_cast<const uint8_t*>(text.data()),
                   static_cast<uint16_t>(text.size()));
}

std::string ConsoleRig::Text(int row, int column, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += static_cast<char>(
        Display()
            .Cell(State().page, static_cast<uint8_t>(row - 1), static_cast<uint8_t>(column - 1 + i))
            .character);
  }
  return text;
}

std::string ConsoleRig::Row(int row) {
  return Text(row, 1, Display().Columns());
}

std::string RowMarker(int row) {
  char marker[8];
  std::snprintf(marker, sizeof marker, "R%02d", row);
  return marker;
}

void ConsoleRig::FillRows(const std::string& last) {
  const auto& s = State();
  for (int row = 1; row <= s.rows; ++row) {
    std::string text = row == s.rows ? last : RowMarker(row);
    text.resize(s.columns, '.');
    const uint16_t offset = static_cast<uint16_t>(s.pageStart + (row - 1) * s.columns * 2);
    Display().StoreCells(s.videoSegment, offset, reinterpret_cast<const uint8_t*>(text.data()),
                         static_cast<uint16_t>(text.size()), 0x4E);
  }
}

}  // namespace vorla_test
