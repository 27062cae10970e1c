#include "support/whole_run.h"

#include <algorithm>
#include <filesystem>

#include "platform/pc/machine/machine.h"
#include "platform/program.h"
#include "runtime/error_trap_state.h"
#include "support/machine_rig.h"
#include "support/route_paths.h"

namespace vorla_test {
namespace {

// Notes, for each DOS call the file services make, whether the program was
// handling a failure (or ending) at that moment.
void NoteHandling(void* context, uint16_t, std::optional<uint16_t>) {
  auto& handling = *static_cast<std::vector<bool>*>(context);
  const size_t index = pc::Current().calls.Calls().size() - 1;
  if (handling.size() <= index) handling.resize(index + 1, false);
  handling[index] = vorla::TrapState().handling;
}

constexpr uint8_t kTakenVectors[] = {0x00, 0x04, 0x24};
constexpr uint8_t kBreakCheckingBefore = 1;

}  // namespace

Outcome RunWhole(const RunSetup& setup) {
  Outcome outcome;
  vorla_test::TempDir dir;
  if (setup.drive == nullptr) {
    dir.Write(kRouteFile, setup.route);
    if (setup.staleNewFile) dir.Write(kNewFile, *setup.staleNewFile);
  }

  pc::MachineConfig config = vorla_test::TestConfig(dir);
  config.dosMajor = setup.dosMajor;
  config.dosMinor = setup.dosMinor;
  config.memoryParagraphs = setup.memoryKb * 64;
  if (setup.drive != nullptr) setup.drive->Prepare(setup, config);
  outcome.hostPath = config.drives.front().hostPath.string();
  {
    pc::Machine machine(config);
    // Checking on before the run, so that giving it back is seen.
    machine.process.breakChecking = kBreakCheckingBefore;
    platform::FarPointer vectorsBefore[3];
    for (int i = 0; i < 3; ++i) vectorsBefore[i] = machine.process.vectors[kTakenVectors[i]];
    for (const PlannedFault& planned : setup.faults)
      machine.faults.Add(planned.trigger, planned.fault);
    machine.faults.SetWatcher(&NoteHandling, &outcome.handling);

    // As pc::Run does, but the handles are counted before DOS closes what the
    // program left open.
    pc::CurrentMachine scope(machine);
    try {
      vorla::RunProgram();
    } catch (const pc::ProcessExit& exit) {
      outcome.exitCode = exit.exitCode;
    }
    outcome.openHandles = machine.files.OpenProgramHandles();
    outcome.vectorsGivenBack = true;
    for (int i = 0; i < 3; ++i) {
      if (!(machine.process.vectors[kTakenVectors[i]] == vectorsBefore[i])) {
        outcome.vectorsGivenBack = false;
      }
    }
    outcome.breakCheckingGivenBack = machine.process.breakChecking == kBreakCheckingBefore;
    machine.faults.SetWatcher(nullptr, nullptr);
    machine.stdio.Flush();
    machine.files.CloseAllAtExit();
    outcome.output = machine.stdio.Captured();
    outcome.faultsFired = machine.faults.FiredCount();
    outcome.calls = machine.calls.Calls();
    outcome.syncs = machine.syncs.Syncs();
    outcome.record = machine.RouteRecord();
  }
  outcome.handling.resize(outcome.calls.size(), false);

  if (setup.drive != nullptr) {
    setup.drive->ReadBack(outcome);
    return outcome;
  }
  outcome.routeExists = dir.Exists(kRouteFile);
  if (outcome.routeExists) outcome.route = dir.Read(kRouteFile);
  outcome.newExists = dir.Exists(kNewFile);
  if (outcome.newExists) outcome.newFile = dir.Read(kNewFile);
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path() / kSystemFolder, ec)) {
    outcome.entries.push_back(entry.path().filename().string());
  }
  std::sort(outcome.entries.begin(), outcome.entries.end());
  return outcome;
}

}  // namespace vorla_test
