// A standard output whose reader goes away: a pipe closed while the program
// ends (between the delete of the route file and the output's last write)
// leaves the run whole, the output lost from then on, and every later DOS
// write on it answered as a failed one.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <optional>
#include <string>
#include <thread>

#include "platform/pc/machine/machine.h"
#include "support/machine_rig.h"
#include "support/route_paths.h"

namespace vorla_test::host {
namespace {

// Drains the pipe's read end until told to stop, then closes it.
class Reader {
 public:
  explicit Reader(int fd) : fd_(fd), thread_([this] { Drain(); }) {}
  ~Reader() { Close(); }
  void Close() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  void Drain() {
    char buffer[65536];
    while (!stop_) {
      pollfd ready{fd_, POLLIN, 0};
      if (::poll(&ready, 1, 10) > 0 && ::read(fd_, buffer, sizeof buffer) <= 0) break;
    }
    ::close(fd_);
  }
  int fd_;
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

void CloseOnDelete(void* context, uint16_t function, std::optional<uint16_t>) {
  if (function == 0x41) static_cast<Reader*>(context)->Close();
}

TEST(ClosedOutput, APipeClosedWhileTheProgramEndsLeavesTheRunWhole) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction before {};
  ::sigaction(SIGPIPE, &ignore, &before);
  vorla_test::TempDir dir;
  std::string route;
  std::string kept;
  for (int i = 0; i < 30000; ++i) route += "line " + std::to_string(i / 3) + "\r\n";
  for (int i = 0; i < 10000; ++i) kept += "line " + std::to_string(i) + "\r\n";
  dir.Write(vorla_test::kRouteFile, route);
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  pc::MachineConfig config = vorla_test::TestConfig(dir);
  config.outputFd = pipe[1];
  int exitCode = -1;
  {
    pc::Machine machine(config);
    Reader reader(pipe[0]);
    machine.faults.SetWatcher(&CloseOnDelete, &reader);
    exitCode = pc::Run(machine);
    EXPECT_EQ(machine.stdio.OutputError(), EPIPE);
    // A write after the loss is answered as a failed one: no byte taken.
    const uint8_t bytes[] = {'x', 'y'};
    const platform::DosAnswer answer = machine.files.Write(1, bytes, 2);
    EXPECT_FALSE(answer.carry);
    EXPECT_EQ(answer.ax, 0);
  }
  ::close(pipe[1]);
  ::sigaction(SIGPIPE, &before, nullptr);
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(dir.Read(vorla_test::kRouteFile), kept);
  EXPECT_FALSE(dir.Exists(vorla_test::kNewFile));
}

}  // namespace
}  // namespace vorla_test::host
