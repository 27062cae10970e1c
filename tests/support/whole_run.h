// One whole run of the program on an emulated PC with a planned set of DOS
// faults, and everything the user and the machine are left with afterwards:
// exit code, standard output, the route file and the new file, the handles
// still open before DOS's own close at exit, the vectors and the Ctrl-Break
// setting, and for every DOS call whether the error handler (or the end) was
// running when it was made. The drive is a fresh host directory unless the
// setup names another kind (RunDrive), such as a disk image.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/pc/instruments/call_log.h"
#include "platform/pc/instruments/fault_plan.h"
#include "platform/pc/instruments/route_file_record.h"
#include "platform/pc/instruments/sync_log.h"
#include "platform/pc/machine/machine_config.h"

namespace vorla_test {

struct RunSetup;
struct Outcome;

// Drive C: of a run put somewhere other than a host directory: the hook
// lays out the route file (and the new file an earlier run left), maps the
// drive onto it, and after the run reads the two files back and checks the
// drive's file system.
class RunDrive {
 public:
  virtual ~RunDrive() = default;
  // Lays out the files of setup and points config's drive C: there.
  virtual void Prepare(const RunSetup& setup, pc::MachineConfig& config) = 0;
  // Fills in outcome's route file, new file, entries (in lower case) and
  // driveFindings, once the machine is gone.
  virtual void ReadBack(Outcome& outcome) = 0;
};

struct PlannedFault {
  pc::FaultTrigger trigger;
  pc::Fault fault;
};

struct RunSetup {
  std::string route;                                       // the route file's bytes
  std::optional<std::string> staleNewFile = std::nullopt;  // left by an earlier run
  std::vector<PlannedFault> faults;
  uint8_t dosMajor = 5;
  uint8_t dosMinor = 0;
  uint32_t memoryKb = 640;
  RunDrive* drive = nullptr;  // none: a fresh host directory
};

struct Outcome {
  int exitCode = -1;
  std::string output;   // the captured standard output
  int openHandles = 0;  // program handles still open when the program ended
  bool vectorsGivenBack = false;
  bool breakCheckingGivenBack = false;
  uint32_t faultsFired = 0;
  std::vector<pc::DosCall> calls;
  // Per call index: the handling flag was set when the call was made (the
  // error handler or the end was running). Only calls that consult the fault
  // plan are noted; the others read false.
  std::vector<bool> handling;
  bool routeExists = false;
  std::string route;
  bool newExists = false;
  std::string newFile;
  std::vector<std::string> entries;  // names in zul/system, sorted
  std::vector<pc::HostSync> syncs;   // the host syncs DOS made
  pc::RouteFileRecord record;        // what the run did with the two files
  std::string hostPath;              // where the drive lay: its directory or image
  // What a check of the drive's file system found; empty when clean (and
  // always for a host directory).
  std::vector<std::string> driveFindings;
};

Outcome RunWhole(const RunSetup& setup);

}  // namespace vorla_test
