// The road of one run, step by step: alpha, alpha, beta on drive C with the
// screen on the console. The file services called, in order, with their
// handles and counts; the screen; the replaced file; the exit code.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/machine_rig.h"

namespace {

using vorla_test::TempDir;

// The file services of the run, leaving out the process, console and
// standard-device calls around them.
bool IsFileService(uint16_t function) {
  switch (function) {
    case 0x19:
    case 0x1A:
    case 0x3C:
    case 0x3D:
    case 0x3E:
    case 0x3F:
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x47:
    case 0x4E:
    case 0x4F:
    case 0x56:
    case 0x0D:
    case 0x0E:
      return true;
    default:
      return false;
  }
}

std::string Describe(const pc::DosCall& call) {
  char text[96];
  std::snprintf(text, sizeof text, "%02X h%u n%u %s%s", call.function, call.handle, call.count,
                call.path.c_str(), call.carry ? " carry" : "");
  return text;
}

TEST(Road, AlphaAlphaBetaOnDriveC) {
  TempDir dir;
  dir.Write("ZUL/SYSTEM/HROUTE.SYS", "alpha\r\nalpha\r\nbeta\r\n");
  pc::MachineConfig config = vorla_test::TestConfig(dir);
  config.outputIsConsole = true;  // the screen, not redirected text
  config.inputIsConsole = true;
  pc::Machine machine(config);
  const auto result = vorla_test::RunProgram(machine);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(dir.Read("ZUL/SYSTEM/HROUTE.SYS"), "alpha\r\nbeta\r\n");
  EXPECT_FALSE(dir.Exists("ZUL/SYSTEM/HROUTE.NEW"));

  std::vector<std::string> calls;
  for (const pc::DosCall& call : machine.calls.Calls()) {
    if (IsFileService(call.function) && call.handle != 1) {
      // Standard output's handle is the console's; the route file and the new
      // file get the first handles after the five standard ones.
      calls.push_back(Describe(call));
    }
  }
  const std::vector<std::string> expected = {
      "19 h0 n0 ",                                   // the current drive for the route path
      "3D h0 n0 C:\\ZUL\\SYSTEM\\HROUTE.SYS",        // open for reading
      "19 h0 n0 ",                                   // the current drive for the new path
      "3D h0 n0 C:\\ZUL\\SYSTEM\\HROUTE.NEW carry",  // no new file yet
      "3C h0 n0 C:\\ZUL\\SYSTEM\\HROUTE.NEW",        // created, closed at once, reopened
      "3E h6 n0 ",
      "3D h0 n0 C:\\ZUL\\SYSTEM\\HROUTE.NEW",
      "3F h5 n512 ",  // all 20 bytes at once
      "3F h5 n512 ",  // 0 bytes: the end
      "3E h5 n0 ",    // the route file closed
      "40 h6 n0 ",    // the pending truncation
      "40 h6 n13 ",   // alpha CR LF beta CR LF
      "42 h6 n0 ",    // to the end
      "3E h6 n0 ",
      "19 h0 n0 ",
      "1A h0 n0 ",
      "4E h0 n0 C:\\ZUL\\SYSTEM\\HROUTE.SYS",
      "41 h0 n0 C:\\ZUL\\SYSTEM\\HROUTE.SYS",
      "4F h0 n0  carry",
      "19 h0 n0 ",
      "19 h0 n0 ",
      "56 h0 n0 C:\\ZUL\\SYSTEM\\HROUTE.NEW",
  };
  EXPECT_EQ(calls, expected);

  // Row 12 from column 36: "DUPES:", a blank, 1 and a blank; the cursor
  // visible again right after the count.
  const pc::Display& display = machine.display;
  EXPECT_EQ(display.RowText(0, 11).substr(35, 9), "DUPES: 1 ");
  for (uint8_t row = 0; row < 25; ++row) {
    if (row == 11) continue;
    EXPECT_EQ(display.RowText(0, row), std::string(80, ' ')) << "row " << row + 1;
  }
  EXPECT_TRUE(display.CursorVisible());
  EXPECT_EQ(display.HardwareCursor().row, 11);
  EXPECT_EQ(display.HardwareCursor().column, 44);
}

}  // namespace
