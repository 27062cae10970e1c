// The terminal view seen on a real terminal: programs draw inside a tmux
// pane and the test reads back what the pane shows, the exit code and the
// terminal's settings before and after (stty -g).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/machine_rig.h"
#include "support/process.h"
#include "support/route_paths.h"

namespace vorla_test::display {
namespace {

// A shell command line with this process's standard streams, but its
// standard output captured when asked.
vorla_test::ProcessResult Shell(const std::string& line, bool capture = false) {
  vorla_test::ProcessOptions options;
  options.in = vorla_test::Stream::Inherit();
  options.out = capture ? vorla_test::Stream::Capture() : vorla_test::Stream::Inherit();
  options.err = vorla_test::Stream::Inherit();
  return vorla_test::RunShell(line, options);
}

std::string Output(const std::string& command) {
  return Shell(command, true).out;
}

bool HaveTmux() {
  return vorla_test::FindProgram("tmux").has_value();
}

using vorla_test::kRouteFile;

// A tmux pane of exactly width by height cells (no status line) on a server
// of its own, running command under TERM=term in a shell script that keeps
// the terminal's settings before and after it and then ends with
// "__EXIT <status> __DONE__" on the row where the shell's prompt would come.
class Pane {
 public:
  Pane(const std::string& command, int width, int height, const std::string& term) {
    static int runs = 0;
    tmux_ = "LC_ALL=C.UTF-8 TERM=xterm tmux -u -f " + (dir_.Path() / "tmux.conf").string() +
            " -L vorla-display-" + std::to_string(::getpid()) + "-" + std::to_string(++runs);
    dir_.Write("tmux.conf", "set -g status off\nset -g default-terminal tmux-256color\n");
    const std::string at = dir_.Path().string();
    // The script runs as a job of a shell with job control, as a user's
    // command does (a suspend key stops nothing in a group without a
    // parent outside it). It catches the interrupt and suspend keys, so that
    // it goes on after the program; the program gets them with their
    // default action.
    dir_.Write("run.sh", "trap : INT TSTP\nexport TERM=" + term + "\necho $$ > " + at +
                             "/pid\nstty -g > " + at + "/before\n" + command +
                             "\nstatus=$?\nstty -g > " + at + "/after\nprintf '__EXIT %s' " +
                             "$status\nprintf ' __DONE__'\nsleep 60\n");
    EXPECT_EQ(Shell(tmux_ + " new-session -d -x " + std::to_string(width) + " -y " +
                    std::to_string(height) + " -s view 'set -m; sh " + at + "/run.sh; true'")
                  .exitCode,
              0);
    height_ = height;
  }
  // A server that is gone already leaves nothing to clean up.
  ~Pane() { Shell(tmux_ + " kill-server > /dev/null 2>&1"); }

  std::vector<std::string> Rows(bool styles = false) const {
    const std::string pane =
        Output(tmux_ + " capture-pane -p -t view" + (styles ? " -e" : "") + " 2>/dev/null");
    std::vector<std::string> rows;
    std::istringstream lines(pane);
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    rows.resize(static_cast<size_t>(height_));
    return rows;
  }
  // Waits until text shows somewhere in the pane.
  bool WaitFor(const std::string& text) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      for (const std::string& row : Rows()) {
        if (row.find(text) != std::string::npos) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  std::vector<std::string> Finished(bool styles = false) const {
    EXPECT_TRUE(WaitFor("__DONE__"));
    return Rows(styles);
  }
  void Keys(const std::string& keys) const {
    EXPECT_EQ(Shell(tmux_ + " send-keys -t view " + keys).exitCode, 0);
  }
  void Resize(int width, int height) {
    height_ = height;
    EXPECT_EQ(Shell(tmux_ + " resize-window -t view -x " + std::to_string(width) + " -y " +
                    std::to_string(height))
                  .exitCode,
              0);
  }
  // A value of the pane's, such as history_size (rows pushed into the
  // scroll-back) or alternate_on (the pane shows its alternate screen).
  std::string Format(const std::string& name) const {
    std::string value = Output(tmux_ + " display-message -p -t view '#{" + name + "}'");
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }
  std::string Kept(const std::string& name) const { return dir_.Read(name); }
  pid_t ScriptPid() const { return static_cast<pid_t>(std::stoi(dir_.Read("pid"))); }

 private:
  vorla_test::TempDir dir_;
  std::string tmux_;
  int height_ = 0;
};

std::string Spaces(size_t count) {
  return std::string(count, ' ');
}

// What the user's terminal showed before the run.
constexpr char kUserLines[] = "printf 'user line 1\\nuser line 2\\n'; ";

// On a terminal with an alternate screen the run draws there; at the end the
// user's screen comes back as it was, nothing pushed into the scroll-back,
// and the final screen's rows that hold text follow it as plain lines.
TEST(TerminalView, DrawsOnTheAlternateScreenAndLeavesTheFinalRowsBelowTheUsersScreen) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  Pane pane(std::string(kUserLines) + DISPLAY_DEMO_PATH " final", 100, 32, "tmux-256color");
  const std::vector<std::string> rows = pane.Finished();
  const std::vector<std::string> expected = {
      "user line 1",           "user line 2", "Teletype",         "╔é░",
      Spaces(35) + "DUPES: 8", "LAST ROW",    "__EXIT 0 __DONE__"};
  for (size_t row = 0; row < rows.size(); ++row) {
    EXPECT_EQ(rows[row], row < expected.size() ? expected[row] : "") << "row " << row;
  }
  EXPECT_EQ(pane.Format("history_size"), "0");
  EXPECT_EQ(pane.Format("alternate_on"), "0");
  EXPECT_EQ(pane.Kept("before"), pane.Kept("after"));
}

// Without an alternate screen the terminal is cleared and drawn on, and the
// shell goes on below the screen's last row.
TEST(TerminalView, WithoutAnAlternateScreenShowsTheFinalScreenAndEndsBelowIt) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  Pane pane(DISPLAY_DEMO_PATH " final", 100, 32, "vt220");
  const std::vector<std::string> rows = pane.Finished();
  EXPECT_EQ(rows[1], "Teletype");
  EXPECT_EQ(rows[2], "╔é░");
  EXPECT_EQ(rows[11], Spaces(35) + "DUPES: 8");
  EXPECT_EQ(rows[24], "LAST ROW");
  EXPECT_EQ(rows[25], "__EXIT 0 __DONE__");
  for (int row : {0, 3, 10, 12, 23}) EXPECT_EQ(rows[row], "") << "row " << row;
  EXPECT_EQ(pane.Kept("before"), pane.Kept("after"));
}

// The colours show on the alternate screen while the program runs.
TEST(TerminalView, AttributesShowAsTheCgaColours) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  const auto drawn = [](const std::string& term) {
    Pane pane(DISPLAY_DEMO_PATH " hold", 100, 32, term);
    EXPECT_TRUE(pane.WaitFor("LAST ROW"));
    EXPECT_EQ(pane.Format("alternate_on"), "1");
    std::vector<std::string> rows = pane.Rows(true);
    pane.Keys("Enter");
    EXPECT_EQ(pane.Finished()[4], "__EXIT 0 __DONE__");
    return rows;
  };
  {
    const std::vector<std::string> rows = drawn("tmux-256color");
    // Attribute 1Eh: yellow (bright brown) on blue.
    EXPECT_NE(rows[2].find("\x1b[93m\x1b[44m╔é░"), std::string::npos) << rows[2];
    // Attribute 70h: black on light grey.
    EXPECT_NE(rows[24].find("\x1b[30m\x1b[47mLAST ROW"), std::string::npos) << rows[24];
  }
  {
    // Eight colours: the bright foreground in bold.
    const std::vector<std::string> rows = drawn("screen");
    EXPECT_NE(rows[2].find("\x1b[1m\x1b[33m\x1b[44m╔é░"), std::string::npos) << rows[2];
  }
}

// Timed draws while the program runs, from stores into video memory and from
// DOS reads alone (a long pass that shows nothing new after "DUPES: 0"). The
// demos stop without a last draw, so what shows was drawn on the way.
TEST(TerminalView, DrawsWhileTheProgramRuns) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  {
    Pane pane(DISPLAY_DEMO_PATH " periodic", 100, 32, "tmux-256color");
    const std::vector<std::string> rows = pane.Finished();
    EXPECT_EQ(rows[5], Spaces(10) + "PERIODIC");
    EXPECT_EQ(rows[6], Spaces(10) + "MORE");
    // The terminal cursor stood where the hardware cursor was placed.
    EXPECT_EQ(rows[20], "    __EXIT 0 __DONE__");
  }
  {
    Pane pane(DISPLAY_DEMO_PATH " reading", 100, 32, "tmux-256color");
    const std::vector<std::string> rows = pane.Finished();
    EXPECT_EQ(rows[11], Spaces(35) + "DUPES: 0");
  }
}

// A run that ends before its first draw, here at once for want of
// \ZUL\SYSTEM, neither clears the user's screen nor switches screens: what
// the user had stays, with the launcher's line below it.
TEST(TerminalView, AnEarlyFailureLeavesTheUsersScreenAsItWas) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  vorla_test::TempDir drive;
  for (const char* term : {"tmux-256color", "vt220"}) {
    Pane pane(
        std::string(kUserLines) + VORLA_PATH " --drive C=" + drive.Path().string() + " < /dev/null",
        200, 25, term);
    const std::vector<std::string> rows = pane.Finished();
    EXPECT_EQ(rows[0], "user line 1") << term;
    EXPECT_EQ(rows[1], "user line 2") << term;
    EXPECT_EQ(rows[2], "vorla: stopped with error 76 (path not found): no ZUL\\SYSTEM under " +
                           drive.Path().string() + " (drive C:)")
        << term;
    EXPECT_EQ(rows[3], "__EXIT 76 __DONE__") << term;
    EXPECT_EQ(pane.Format("history_size"), "0") << term;
  }
}

TEST(TerminalView, TheFatalReportOfTheRealProgramShows) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  vorla_test::TempDir drive;
  Pane pane(VORLA_PATH " --dos-version 2.05 --drive C=" + drive.Path().string() + " < /dev/null",
            100, 32, "tmux-256color");
  const std::vector<std::string> rows = pane.Finished();
  // The report's row, then the launcher's word on standard error.
  EXPECT_EQ(rows[0], "Internal error");
  EXPECT_EQ(rows[1],
            "vorla: stopped with an internal error: DOS 2.05 is not supported (DOS "
            "2.10 or later is)");
  EXPECT_EQ(rows[2], "__EXIT 255 __DONE__");
}

// The real program's count on terminals of several sizes and kinds. A run
// this short ends before its first draw: every terminal gets the rows that
// hold text as plain lines, the columns of the window that holds the cursor
// on a terminal narrower than the screen.
struct SizeCase {
  const char* name;
  int width;
  int height;
  const char* term;
  int countRow;        // where the count's row shows
  size_t countColumn;  // where "DUPES:" starts on it
  int promptRow;
};

class TerminalSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(TerminalSizes, TheCountShowsAndNothingWrapsOrScrolls) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  const SizeCase& size = GetParam();
  vorla_test::TempDir drive;
  drive.Write(kRouteFile, "alpha\r\nalpha\r\nbeta\r\n");
  Pane pane(VORLA_PATH " --drive C=" + drive.Path().string() + " < /dev/null", size.width,
            size.height, size.term);
  const std::vector<std::string> rows = pane.Finished();
  for (int row = 0; row < size.height; ++row) {
    std::string expected;
    if (row == size.countRow) expected = Spaces(size.countColumn) + "DUPES: 1";
    if (row == size.promptRow) expected = "__EXIT 0 __DONE__";
    EXPECT_EQ(rows[static_cast<size_t>(row)], expected) << "row " << row;
  }
  EXPECT_EQ(pane.Kept("before"), pane.Kept("after"));
  EXPECT_EQ(drive.Read(kRouteFile), "alpha\r\nbeta\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, TerminalSizes,
    ::testing::Values(SizeCase{"Terminal80x25", 80, 25, "tmux-256color", 0, 35, 1},
                      SizeCase{"Terminal60x20", 60, 20, "tmux-256color", 0, 35, 1},
                      // The cursor after "DUPES: 1 " stands in column 45:
                      // the window starts at column 6.
                      SizeCase{"Terminal40x15", 40, 15, "tmux-256color", 0, 30, 1},
                      SizeCase{"NoAlternateScreen40x15", 40, 15, "vt220", 0, 30, 1},
                      SizeCase{"Dumb80x25", 80, 25, "dumb", 0, 35, 1},
                      SizeCase{"Unknown80x25", 80, 25, "no-such-terminal", 0, 35, 1}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

TEST(TerminalView, ADumbTerminalGetsNoEscapeSequence) {
  vorla_test::TempDir drive;
  drive.Write(kRouteFile, "alpha\r\nalpha\r\nbeta\r\n");
  const char* saved = std::getenv("TERM");
  const std::string before = saved != nullptr ? saved : "";
  ::setenv("TERM", "dumb", 1);
  const vorla_test::TerminalResult result =
      vorla_test::RunOnTerminal(VORLA_PATH, {"--drive", "C=" + drive.Path().string()});
  if (saved != nullptr) {
    ::setenv("TERM", before.c_str(), 1);
  } else {
    ::unsetenv("TERM");
  }
  EXPECT_EQ(result.exitCode, 0);
  // The terminal turns the line feed into CR LF.
  EXPECT_EQ(result.screen, Spaces(35) + "DUPES: 1\r\n");
}

// A fatal report that waits for a key, on a terminal: the run stays at the
// prompt until the test acts.
std::string PromptingRun(const vorla_test::TempDir& drive) {
  drive.Write(kRouteFile, "first line\r\n" + std::string(40000, 'L') + "\r\n");
  // Quiet: the launcher's line would scroll the screen on a small terminal.
  return VORLA_PATH " --quiet --free 4 --drive C=" + drive.Path().string();
}

TEST(TerminalView, CtrlCAtTheKeyPromptRestoresTheTerminal) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  vorla_test::TempDir drive;
  Pane pane(PromptingRun(drive), 80, 25, "tmux-256color");
  ASSERT_TRUE(pane.WaitFor("Hit any key to return to system"));
  pane.Keys("C-c");
  const std::vector<std::string> rows = pane.Finished();
  // The final screen's rows that hold text, below the user's (empty) screen.
  EXPECT_EQ(rows[0], Spaces(35) + "DUPES: 0");
  EXPECT_EQ(rows[1].rfind("Error 61 occurred", 0), 0u) << rows[1];
  EXPECT_EQ(rows[2], "Hit any key to return to system");
  EXPECT_EQ(rows[3], "__EXIT 130 __DONE__");
  EXPECT_EQ(pane.Format("alternate_on"), "0");
  EXPECT_EQ(pane.Kept("before"), pane.Kept("after"));
  EXPECT_EQ(drive.Read(kRouteFile), "first line\r\n" + std::string(40000, 'L') + "\r\n");
}

TEST(TerminalView, AResizeIsDrawnAgain) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  vorla_test::TempDir drive;
  Pane pane(PromptingRun(drive), 80, 25, "tmux-256color");
  ASSERT_TRUE(pane.WaitFor("Hit any key to return to system"));
  // The count ends in column 43; on 40 columns the window holds the
  // cursor after the prompt, at the start of a row, so the count is gone
  // and the prompt shows from the first column.
  pane.Resize(40, 15);
  // The window of 14 rows holds the cursor after the prompt on row 15: it
  // starts at row 2, and the count's row is cut at column 40.
  std::vector<std::string> rows;
  for (int i = 0; i < 100 && (rows.size() < 11 || rows[10] != Spaces(35) + "DUPES"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    rows = pane.Rows();
  }
  EXPECT_EQ(rows[10], Spaces(35) + "DUPES");
  EXPECT_EQ(rows[13], "Hit any key to return to system");
  for (const std::string& row : rows) EXPECT_LE(row.size(), 40u) << row;
  pane.Keys("k");
  // The final rows are the 40 columns that hold the cursor after the count.
  rows = pane.Finished();
  EXPECT_EQ(rows[0], Spaces(31) + "DUPES: 0");
  EXPECT_EQ(rows[3], "__EXIT 61 __DONE__");
  for (const std::string& row : rows) EXPECT_LE(row.size(), 40u) << row;
  EXPECT_EQ(pane.Kept("before"), pane.Kept("after"));
}

TEST(TerminalView, SuspendGivesTheTerminalBackAndGoingOnRedraws) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  vorla_test::TempDir drive;
  Pane pane(PromptingRun(drive), 80, 25, "tmux-256color");
  ASSERT_TRUE(pane.WaitFor("Hit any key to return to system"));
  const std::string before = pane.Kept("before");
  pane.Keys("C-z");
  // The script's shell goes on waiting: vorla, its child, stays stopped
  // until it is sent SIGCONT.
  const std::string child = Output("pgrep -P " + std::to_string(pane.ScriptPid()));
  ASSERT_FALSE(child.empty());
  const pid_t vorla = static_cast<pid_t>(std::stoi(child));
  std::string state;
  for (int i = 0; i < 200 && state.find(") T") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    std::ifstream stat("/proc/" + std::to_string(vorla) + "/stat");
    std::getline(stat, state);
  }
  ASSERT_NE(state.find(") T"), std::string::npos) << state;
  std::string tty = Output("readlink /proc/" + std::to_string(vorla) + "/fd/1");
  while (!tty.empty() && tty.back() == '\n') tty.pop_back();
  EXPECT_EQ(Output("stty -g < " + tty), before);
  // The terminal's own screen is back while the program is stopped.
  EXPECT_EQ(pane.Format("alternate_on"), "0");
  ::kill(vorla, SIGCONT);
  // Going on draws on the alternate screen again.
  ASSERT_TRUE(pane.WaitFor("Hit any key to return to system"));
  EXPECT_EQ(pane.Format("alternate_on"), "1");
  pane.Keys("k");
  const std::vector<std::string> rows = pane.Finished();
  EXPECT_EQ(rows[0], Spaces(35) + "DUPES: 0");
  EXPECT_EQ(rows[3], "__EXIT 61 __DONE__");
  EXPECT_EQ(pane.Kept("after"), before);
}

}  // namespace
}  // namespace vorla_test::display
