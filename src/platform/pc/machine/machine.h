// The emulated PC: everything the platform services of the host target act
// on. One machine is current at a time; the platform functions reach it
// through Current().
#pragma once

#include <cstdint>
#include <functional>

#include <memory>

#include "platform/pc/display/display.h"
#include "platform/pc/host/host_stdio.h"
#include "platform/pc/instruments/call_log.h"
#include "platform/pc/instruments/fault_plan.h"
#include "platform/pc/instruments/instrument_layer.h"
#include "platform/pc/instruments/recorded_critical_errors.h"
#include "platform/pc/instruments/route_file_watch.h"
#include "platform/pc/instruments/sync_log.h"
#include "platform/pc/kernel/critical_error_path.h"
#include "platform/pc/kernel/dos_files.h"
#include "platform/pc/kernel/dos_process.h"
#include "platform/pc/kernel/dos_services.h"
#include "platform/pc/kernel/process.h"
#include "platform/pc/machine/machine_config.h"
#include "platform/pc/machine/machine_devices.h"

namespace pc {

// The machine is the DOS kernel's critical-error path: the handler at
// vector 24h, or a test's stand-in.
class Machine final : public CriticalErrorPath {
 public:
  explicit Machine(MachineConfig config);
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;
  ~Machine();

  const MachineConfig& Config() const { return config_; }

  // Calls the handler at vector 24h the way DOS does for a critical error
  // (see CriticalErrorPath).
  uint8_t Raise(uint8_t ah, uint16_t di, uint16_t deviceAttributes) override;
  // A test's own handler at vector 24h: when set, it answers every critical
  // error in place of whatever the vector holds.
  std::function<uint8_t(uint8_t ah, uint16_t di, uint16_t deviceAttributes)> criticalErrorStandIn;

  // Standard output as DOS writes it (function 06h, and function 40h on
  // handle 1): the console device draws on the screen, a redirected output
  // goes to the host.
  void WriteStandardOutput(const uint8_t* data, size_t count) {
    devices_.WriteStandardOutput(data, count);
  }

  // The DOS file services the platform functions call: the kernel, behind
  // the instrument layer when the machine has instruments, and the watch on
  // the route file in front of them. The watch is always the first, so
  // that its calls, and those it makes of a kernel it stands straight in
  // front of, need no look-up.
  RouteFileWatch& Services() { return *watch_; }
  // The DOS process services the platform functions call: the kernel,
  // behind the instrument layer when the machine has instruments.
  DosProcessServices& ProcessServices() { return *processServices_; }
  // What the run did with the route file and the new file.
  const RouteFileRecord& RouteRecord() const { return watch_->Record(); }

  // The short way of a plain run's redirected standard output: with no
  // instruments to record or fail the calls, and the watch having no use for
  // them, a write (function 40h) on a handle of standard output only hands
  // its bytes to the host's buffer, so the platform functions hand them
  // there themselves. Every other call goes through Services().
  bool WritesOutputDirectly(uint16_t handle) const {
    return directOutput_ && files.WritesStandardOutput(handle);
  }
  // Such a write; answers AX as the kernel does: count, or 0 once the host
  // lost standard output.
  uint16_t WriteOutputDirectly(const uint8_t* data, uint16_t count) {
    stdio.WriteOutput(data, count);
    return stdio.OutputError() == 0 ? count : 0;
  }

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
  Display display;
  // The instruments, fed only when the machine has them.
  CallLog calls;
  FaultPlan faults;
  SyncLog syncs{calls};

 private:
  MachineDevices devices_{stdio, display};
  RecordedCriticalErrors recordedCriticalErrors_{calls, *this};

 public:
  DosFiles files;

 private:
  std::unique_ptr<InstrumentLayer> instruments_;
  std::unique_ptr<RouteFileWatch> watch_;
  DosProcess processKernel_{process, devices_};
  ProcessInstrumentLayer processInstruments_{processKernel_, calls, faults};
  DosProcessServices* processServices_ =
      config_.instruments ? static_cast<DosProcessServices*>(&processInstruments_)
                          : &processKernel_;
  bool directOutput_ = false;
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
