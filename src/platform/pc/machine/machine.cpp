#include "platform/pc/machine/machine.h"

#include <utility>

#include "platform/program.h"

namespace pc {

Machine::Machine(MachineConfig config) : config_(std::move(config)) {
  process.dosMajor = config_.dosMajor;
  process.dosMinor = config_.dosMinor;
  process.freeParagraphs = config_.memoryKb * 64;
  process.blockParagraphs = process.freeParagraphs > 0xFFFF ? 0xFFFF : process.freeParagraphs;
  stdio.Attach(config_.inputFd, config_.outputFd, config_.inputIsConsole, config_.outputIsConsole);
  files.Configure(config_);
  display.Configure(config_, stdio);
  // The 40h service's plain-output flag, cleared by all that could make a
  // one-byte write on handle 1 more than a byte in the buffer.
  calls.ClearOnRecording(stdio.PlainOutput());
  faults.ClearOnArming(stdio.PlainOutput());
  files.ClearOnStandardOutputClosed(stdio.PlainOutput());
}

Machine::~Machine() = default;

uint8_t Machine::RaiseCriticalError(uint8_t ah, uint16_t di, uint16_t deviceAttributes) {
  ++process.criticalErrorsRaised;
  DosCall call;
  call.function = 0x2400;
  call.handle = di;
  calls.Record(std::move(call));
  if (criticalErrorStandIn) return criticalErrorStandIn(ah, di, deviceAttributes);
  if (!(process.vectors[0x24] == platform::CriticalErrorEntry())) {
    // DOS's own handler would ask the user; answering fail keeps a run that
    // has not installed the program's handler from waiting.
    return 3;
  }
  process.inCriticalError = true;
  const uint8_t action = vorla::OnCriticalError(ah, di, deviceAttributes);
  process.inCriticalError = false;
  return action;
}

void Machine::WriteStandardOutput(const uint8_t* data, size_t count) {
  if (stdio.OutputIsConsole()) {
    for (size_t i = 0; i < count; ++i) display.Teletype(data[i]);
  } else {
    stdio.WriteOutput(data, count);
  }
}

CurrentMachine::CurrentMachine(Machine& machine) : previous_(detail::currentMachine) {
  detail::currentMachine = &machine;
}

CurrentMachine::~CurrentMachine() {
  detail::currentMachine = previous_;
}

int Run(Machine& machine) {
  CurrentMachine scope(machine);
  int exitCode = 0;
  try {
    vorla::RunProgram();
  } catch (const ProcessExit& exit) {
    exitCode = exit.exitCode;
  }
  machine.stdio.Flush();
  machine.display.Refresh(true);
  if (!machine.Config().screenDumpPath.empty()) {
    machine.display.WriteScreenDump(machine.Config().screenDumpPath);
  }
  machine.files.CloseAllAtExit();
  return exitCode;
}

}  // namespace pc
