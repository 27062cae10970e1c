// SIGINT, SIGTERM and SIGHUP sent at random moments of real runs: every
// run ends with 128 plus the signal's number (or 0 when it finished first),
// the route file is always either the old one or the complete new one, and
// on a terminal the terminal's settings are as they were before the run.
//
// The moments are drawn over a run's whole life as this machine runs it
// now: runs without a signal first measure how long the program takes to
// set up its handlers and how long it runs after that, and each moment is
// then taken either from the start or from the handlers' arrival, as the
// kernel shows them in /proc, so that a slow build (sanitizers) or a loaded
// machine still has its runs caught under way.
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/machine_rig.h"
#include "support/process.h"
#include "support/route_paths.h"

namespace {

using vorla_test::kRouteFile;
using vorla_test::TempDir;
using Clock = std::chrono::steady_clock;
using Microseconds = std::chrono::microseconds;

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// A run that has not set up its handlers, or not ended, by then is hung.
constexpr auto kPatience = std::chrono::seconds(120);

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

// Whether the process has a handler of its own for sig: /proc/<pid>/status
// lists the caught signals as "SigCgt:" and a mask in hexadecimal, bit n-1
// for signal n.
bool Catches(pid_t pid, int sig) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) != 0) continue;
    const unsigned long long mask = std::strtoull(line.c_str() + 7, nullptr, 16);
    return ((mask >> (sig - 1)) & 1U) != 0;
  }
  return false;
}

// When and what to send: sig (0 for none) after delay, counted from the
// start, or from the moment the handlers are seen when afterHandlers.
struct Plan {
  int sig = 0;
  bool afterHandlers = false;
  Microseconds delay{0};
};

struct Outcome {
  int status = 0;  // as a shell reports it: the exit code, or 128 + n for a signal death
  bool stoppedByVorla = false;  // exited with 128 + n, not killed by the signal
  bool endedFirst = false;      // ended before the signal was sent
  Clock::duration setUp{};      // from the start until the handlers were seen
  Clock::duration rest{};       // from then until the end (when no signal was sent)
};

// Starts vorla on drive with the signals as a shell leaves them to a
// program it starts (default actions, none blocked: the test's own process
// may have been started otherwise), on terminal when it is a terminal's
// slave side, else with standard input and output on /dev/null.
vorla_test::ProcessOptions StartOptions(int terminal) {
  vorla_test::ProcessOptions options;
  options.defaultSignals = true;
  options.terminal = terminal;
  options.out = vorla_test::Stream::Null();
  options.err = vorla_test::Stream::Inherit();
  options.setEnv = {"TERM=xterm"};
  return options;
}

// Runs vorla on dir as plan says; on a terminal when terminal is true (then
// the terminal's settings must be the same afterwards).
Outcome RunAndSignal(const TempDir& dir, const Plan& plan, bool terminal) {
  const std::string drive = "C=" + dir.Path().string();
  int master = -1;
  int slave = -1;
  termios before{};
  if (terminal) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    // The settings are read before the program starts: read after, they
    // could already be the program's own.
    if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0 ||
        ::tcgetattr(slave, &before) != 0) {
      ADD_FAILURE() << "no pseudo terminal";
      return {};
    }
  }
  const Clock::time_point start = Clock::now();
  vorla_test::Process vorla(VORLA_BINARY, {"--quiet", "--drive", drive}, StartOptions(slave));
  const pid_t pid = vorla.Pid();
  if (terminal) ::close(slave);
  Outcome outcome;
  if (pid < 0) {
    ADD_FAILURE() << "fork failed";
    return outcome;
  }
  // The terminal's output is read as it comes, so that the program never
  // waits on a full terminal.
  std::thread reader;
  if (terminal) {
    reader = std::thread([master] {
      char buffer[4096];
      for (;;) {
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
      }
    });
  }
  bool reaped = false;
  const bool waitForHandlers = plan.sig == 0 || plan.afterHandlers;
  if (waitForHandlers) {
    // Every handler is set up at once; SIGINT stands for them when no
    // signal is to be sent.
    const int watched = plan.sig != 0 ? plan.sig : SIGINT;
    while (!Catches(pid, watched)) {
      if (!vorla.Running()) {
        reaped = true;
        break;
      }
      if (Clock::now() - start > kPatience) {
        ADD_FAILURE() << "no handler for signal " << watched << " after "
                      << std::chrono::duration_cast<std::chrono::seconds>(kPatience).count()
                      << " s";
        vorla.Signal(SIGKILL);
        break;
      }
      std::this_thread::sleep_for(Microseconds(200));
    }
  }
  const Clock::time_point handlers = Clock::now();
  outcome.setUp = handlers - start;
  if (!reaped && plan.sig != 0) {
    std::this_thread::sleep_until((plan.afterHandlers ? handlers : start) + plan.delay);
    // Until it is reaped, a process that has ended is still there to take
    // the signal, which then does nothing.
    reaped = !vorla.Running();
    if (!reaped) vorla.Signal(plan.sig);
  }
  outcome.endedFirst = reaped;
  const vorla_test::ProcessResult ended = vorla.Wait();
  outcome.rest = Clock::now() - handlers;
  outcome.status = ended.exitCode;
  outcome.stoppedByVorla = plan.sig != 0 && ended.signal == 0 && outcome.status == 128 + plan.sig;
  if (terminal) {
    termios after{};
    ::tcgetattr(master, &after);
    EXPECT_EQ(before.c_lflag, after.c_lflag);
    EXPECT_EQ(before.c_iflag, after.c_iflag);
    EXPECT_EQ(before.c_oflag, after.c_oflag);
    reader.join();
    ::close(master);
  }
  return outcome;
}

Clock::duration Median(std::vector<Clock::duration> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void SignalsAtRandomMoments(bool terminal, int runs) {
  const RouteFiles route = MakeRoute();
  // How long a run takes to set up its handlers, and how long it runs after.
  std::vector<Clock::duration> setUps;
  std::vector<Clock::duration> rests;
  for (int run = 0; run < 3; ++run) {
    TempDir dir;
    dir.Write(kRouteFile, route.old);
    const Outcome outcome = RunAndSignal(dir, Plan{}, terminal);
    ASSERT_EQ(outcome.status, 0);
    ASSERT_EQ(dir.Read(kRouteFile), route.replaced);
    setUps.push_back(outcome.setUp);
    rests.push_back(outcome.rest);
  }
  const auto setUp = std::chrono::duration_cast<Microseconds>(Median(setUps)).count();
  const auto rest = std::chrono::duration_cast<Microseconds>(Median(rests)).count();
  // The moments run a quarter past the measured end, so that some runs
  // finish before their signal.
  const auto life = setUp + rest + rest / 4;
  std::printf(
      "a run sets up its handlers in %.1f ms and runs %.1f ms more; moments within %.1f ms\n",
      static_cast<double>(setUp) / 1e3, static_cast<double>(rest) / 1e3,
      static_cast<double>(life) / 1e3);
  // The seed is printed with every failure, so that a failing case can be
  // replayed.
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<long long> moments(0, life);
  int stopped = 0;
  int killed = 0;
  int finished = 0;
  int run = 0;
  // The moments must catch runs under way, or the test shows nothing: while
  // none has been, more runs are made, up to four times as many.
  for (; run < runs || (stopped == 0 && run < 4 * runs); ++run) {
    TempDir dir;
    dir.Write(kRouteFile, route.old);
    Plan plan;
    plan.sig = kSignals[run % 3];
    const long long moment = moments(random);
    plan.afterHandlers = moment >= setUp;
    plan.delay = Microseconds(plan.afterHandlers ? moment - setUp : moment);
    const Outcome outcome = RunAndSignal(dir, plan, terminal);
    SCOPED_TRACE("run " + std::to_string(run) + ", signal " + std::to_string(plan.sig) + " " +
                 std::to_string(plan.delay.count()) + " us after " +
                 (plan.afterHandlers ? "the handlers were seen" : "the start"));
    // A signal before the process has set up its handlers ends it by the
    // signal's default action, which a shell reports the same way.
    EXPECT_TRUE(outcome.status == 0 || outcome.status == 128 + plan.sig) << outcome.status;
    ASSERT_TRUE(dir.Exists(kRouteFile));
    const std::string now = dir.Read(kRouteFile);
    EXPECT_TRUE(now == route.old || now == route.replaced) << now.size() << " bytes";
    if (outcome.status == 0) {
      EXPECT_EQ(now, route.replaced);
    }
    if (outcome.stoppedByVorla) {
      ++stopped;
    } else if (outcome.endedFirst || outcome.status == 0) {
      ++finished;
    } else {
      ++killed;
    }
  }
  std::printf("%d of %d runs stopped by a signal, %d ended by its default action, %d finished\n",
              stopped, run, killed, finished);
  EXPECT_GT(stopped, 0);
}

TEST(SignalStop, RouteFileIntactOrReplacedAtEveryMoment) {
  SignalsAtRandomMoments(false, 60);
}

TEST(SignalStop, OnATerminalTheSettingsComeBack) {
  SignalsAtRandomMoments(true, 24);
}

}  // namespace
