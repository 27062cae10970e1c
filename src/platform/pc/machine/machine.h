// The emulated PC: everything the platform services of the host target act
// on. One machine is current at a time; the platform functions reach it
// through Current().
#pragma once

#include <cstdint>
#include <functional>

#include "platform/pc/display/display.h"
#include "platform/pc/host/host_stdio.h"
#include "platform/pc/instruments/call_log.h"
#include "platform/pc/instruments/fault_plan.h"
#include "platform/pc/kernel/dos_files.h"
#include "platform/pc/kernel/process.h"
#include "platform/pc/machine/machine_config.h"

namespace pc {

class Machine {
 public:
  explicit Machine(MachineConfig config);
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;
  ~Machine();

  const MachineConfig& Config() const { return config_; }

  // Calls the handler at vector 24h the way DOS does for a critical error:
  // ah the flags (bit 7 clear for a disk), di the error code,
  // deviceAttributes the failing device's attribute word. Answers the
  // handler's action; the program's handler may instead never return.
  uint8_t RaiseCriticalError(uint8_t ah, uint16_t di, uint16_t deviceAttributes);
  // A test's own handler at vector 24h: when set, it answers every critical
  // error in place of whatever the vector holds.
  std::function<uint8_t(uint8_t ah, uint16_t di, uint16_t deviceAttributes)> criticalErrorStandIn;

  // Standard output as DOS writes it (function 06h, and function 40h on
  // handle 1): the console device draws on the screen, a redirected output
  // goes to the host.
  void WriteStandardOutput(const uint8_t* data, size_t count);

  // The route file's replacement under way: from a delete (function 41h)
  // that succeeded to the answer of the next rename (function 56h),
  // whichever way it answers, or to the process's end. A request to stop
  // waits for its end (see bindings/dos_call_entry.h).
  bool replacementUnderway = false;

 private:
  MachineConfig config_;

 public:
  Process process;
  HostStdio stdio;
  CallLog calls;
  FaultPlan faults;
  DosFiles files;
  Display display;
};

namespace detail {
// Set by CurrentMachine only. Inline, as every platform service looks it up.
inline Machine* currentMachine = nullptr;
}  // namespace detail

// The machine the platform services act on. Only valid inside Run() or while
// a test has made a machine current.
inline Machine& Current() {
  return *detail::currentMachine;
}

// Makes a machine current for its lifetime.
class CurrentMachine {
 public:
  explicit CurrentMachine(Machine& machine);
  CurrentMachine(const CurrentMachine&) = delete;
  CurrentMachine& operator=(const CurrentMachine&) = delete;
  ~CurrentMachine();

 private:
  Machine* previous_;
};

// Runs the program on machine and answers its exit code. Standard output is
// flushed, the terminal view drawn a last time and the screen dump written
// before it returns.
int Run(Machine& machine);

}  // namespace pc
