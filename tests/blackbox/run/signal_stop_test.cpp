// SIGINT, SIGTERM and SIGHUP sent at random moments of real runs: every
// run ends with 128 plus the signal's number (or 0 when it finished first),
// the route file is always either the old one or the complete new one, and
// on a terminal the terminal's settings are as they were before the run.
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>

#include "support/machine_rig.h"
#include "support/route_paths.h"

namespace {

using vorla_test::kRouteFile;
using vorla_test::TempDir;

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Pairs of equal lines: the new file holds every second one.
struct RouteFiles {
  std::string old;
  std::string replaced;
};
RouteFiles MakeRoute() {
  RouteFiles files;
  for (int i = 0; i < 150000; ++i) {
    const std::string line = "route " + std::to_string(i) + " via gateway\r\n";
    files.old += line + line;
    files.replaced += line;
  }
  return files;
}

struct Outcome {
  int status = 0;  // as a shell reports it: the exit code, or 128 + n for a signal death
  bool stoppedByVorla = false;  // exited with 128 + n, not killed by the signal
};

// Runs vorla on dir and sends sig after delay; on a terminal when terminal
// is true (then the terminal's settings must be the same afterwards).
Outcome RunAndSignal(const TempDir& dir, int sig, std::chrono::microseconds delay, bool terminal) {
  const std::string drive = "C=" + dir.Path().string();
  int master = -1;
  pid_t pid = -1;
  if (terminal) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    pid = ::forkpty(&master, nullptr, nullptr, &size);
  } else {
    pid = ::fork();
  }
  if (pid == 0) {
    if (!terminal && (std::freopen("/dev/null", "r", stdin) == nullptr ||
                      std::freopen("/dev/null", "w", stdout) == nullptr)) {
      ::_exit(127);
    }
    ::setenv("TERM", "xterm", 1);
    ::execl(VORLA_BINARY, VORLA_BINARY, "--quiet", "--drive", drive.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  termios before{};
  if (terminal) ::tcgetattr(master, &before);
  // The terminal's output is read as it comes, so that the program never
  // waits on a full terminal.
  std::thread reader;
  if (terminal) {
    reader = std::thread([master] {
      char buffer[4096];
      while (::read(master, buffer, sizeof buffer) > 0) {
      }
    });
  }
  std::this_thread::sleep_for(delay);
  ::kill(pid, sig);
  int status = 0;
  ::waitpid(pid, &status, 0);
  Outcome outcome;
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  outcome.stoppedByVorla = WIFEXITED(status) && outcome.status == 128 + sig;
  if (terminal) {
    termios after{};
    ::tcgetattr(master, &after);
    EXPECT_EQ(before.c_lflag, after.c_lflag);
    EXPECT_EQ(before.c_iflag, after.c_iflag);
    EXPECT_EQ(before.c_oflag, after.c_oflag);
    ::close(master);
    reader.join();
  }
  return outcome;
}

void SignalsAtRandomMoments(bool terminal, int runs) {
  const RouteFiles route = MakeRoute();
  // The seed is printed with every failure, so that a failing case can be
  // replayed.
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  // A whole run takes some tens of milliseconds; the delays cover it.
  std::uniform_int_distribution<int> delayUs(0, 30000);
  int stopped = 0;
  for (int run = 0; run < runs; ++run) {
    TempDir dir;
    dir.Write(kRouteFile, route.old);
    const int sig = kSignals[run % 3];
    const int delay = delayUs(random);
    const Outcome outcome = RunAndSignal(dir, sig, std::chrono::microseconds(delay), terminal);
    SCOPED_TRACE("run " + std::to_string(run) + ", signal " + std::to_string(sig) + " after " +
                 std::to_string(delay) + " us");
    // A signal before the process has set up its handlers ends it by the
    // signal's default action, which a shell reports the same way.
    EXPECT_TRUE(outcome.status == 0 || outcome.status == 128 + sig) << outcome.status;
    ASSERT_TRUE(dir.Exists(kRouteFile));
    const std::string now = dir.Read(kRouteFile);
    EXPECT_TRUE(now == route.old || now == route.replaced) << now.size() << " bytes";
    if (outcome.status == 0) {
      EXPECT_EQ(now, route.replaced);
    }
    if (outcome.stoppedByVorla) ++stopped;
  }
  // The delays must have caught runs under way, or the test shows nothing.
  std::printf("%d of %d runs stopped by a signal\n", stopped, runs);
  EXPECT_GT(stopped, 0);
}

TEST(SignalStop, RouteFileIntactOrReplacedAtEveryMoment) {
  SignalsAtRandomMoments(false, 60);
}

TEST(SignalStop, OnATerminalTheSettingsComeBack) {
  SignalsAtRandomMoments(true, 24);
}

}  // namespace
