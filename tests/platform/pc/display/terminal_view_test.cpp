// The terminal view seen on a real terminal: programs draw inside a tmux
// pane and the test reads back what the pane shows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/test_machine.h"

namespace display_test {
namespace {

std::string Output(const std::string& command) {
  std::string text;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return text;
  char buffer[4096];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
  ::pclose(pipe);
  return text;
}

bool HaveTmux() {
  return std::system("command -v tmux > /dev/null 2>&1") == 0;
}

// Runs command in a detached 100x32 tmux pane of a server of its own and
// answers the pane's rows once the command has ended; with styles, each row
// carries the pane's own sequences for its colours.
std::vector<std::string> RunInTerminal(const std::string& command, bool styles = false) {
  static int runs = 0;
  const std::string tmux = "LC_ALL=C.UTF-8 TERM=xterm tmux -u -f /dev/null -L vorla-display-" +
                           std::to_string(::getpid()) + "-" + std::to_string(++runs);
  const std::string script = command + "; echo __DONE__; sleep 60";
  std::system((tmux + " new-session -d -x 100 -y 32 -s view '" + script + "'").c_str());
  std::string pane;
  const std::string capture = tmux + " capture-pane -p -t view" + (styles ? " -e" : "");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    pane = Output(capture);
    if (pane.find("__DONE__") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::system((tmux + " kill-server > /dev/null 2>&1").c_str());
  std::vector<std::string> rows;
  std::istringstream lines(pane);
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  rows.resize(32);
  return rows;
}

TEST(TerminalView, ShowsTheFinalScreenAndEndsBelowIt) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  const std::vector<std::string> rows = RunInTerminal(DISPLAY_DEMO_PATH " final");
  EXPECT_EQ(rows[1], "Teletype");
  EXPECT_EQ(rows[2], "╔é░");
  EXPECT_EQ(rows[11], std::string(35, ' ') + "DUPES: 8");
  EXPECT_EQ(rows[24], "LAST ROW");
  // The shell goes on below the screen's last row.
  EXPECT_EQ(rows[25], "__DONE__");
  for (int row : {0, 3, 10, 12, 23}) EXPECT_EQ(rows[row], "") << "row " << row;
}

TEST(TerminalView, AttributesShowAsTheCgaColours) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  const std::vector<std::string> rows = RunInTerminal(DISPLAY_DEMO_PATH " final", true);
  // Attribute 1Eh: yellow (bright brown) on blue.
  EXPECT_NE(rows[2].find("\x1b[93m\x1b[44m╔é░"), std::string::npos) << rows[2];
  // Attribute 70h: black on light grey.
  EXPECT_NE(rows[24].find("\x1b[30m\x1b[47mLAST ROW"), std::string::npos) << rows[24];
}

TEST(TerminalView, DrawsWhileTheProgramRuns) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  const std::vector<std::string> rows = RunInTerminal(DISPLAY_DEMO_PATH " periodic");
  EXPECT_EQ(rows[5], std::string(10, ' ') + "PERIODIC");
  EXPECT_EQ(rows[6], std::string(10, ' ') + "MORE");
  // The terminal cursor stood where the hardware cursor was placed.
  EXPECT_EQ(rows[20], "    __DONE__");
}

TEST(TerminalView, TheFatalReportOfTheRealProgramShows) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  vorla_test::TempDir drive;
  const std::vector<std::string> rows = RunInTerminal(
      VORLA_PATH " --dos-version 2.05 --drive C=" + drive.Path().string() + " < /dev/null");
  EXPECT_EQ(rows[1], "Internal error");
  EXPECT_EQ(rows[25], "__DONE__");
}

TEST(TerminalView, TheRealProgramShowsItsCount) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  vorla_test::TempDir drive;
  drive.Write("zul/system/hroute.sys", "alpha\r\nalpha\r\nbeta\r\n");
  const std::vector<std::string> rows =
      RunInTerminal(VORLA_PATH " --drive C=" + drive.Path().string() + " < /dev/null");
  for (int row = 0; row < 25; ++row) {
    EXPECT_EQ(rows[row], row == 11 ? std::string(35, ' ') + "DUPES: 1" : "") << "row " << row;
  }
  EXPECT_EQ(rows[25], "__DONE__");
}

}  // namespace
}  // namespace display_test
