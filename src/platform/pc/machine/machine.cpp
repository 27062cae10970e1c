#include "platform/pc/machine/machine.h"

#include <memory>
#include <optional>
#include <utility>

#include "platform/pc/drives/drive.h"
#include "platform/pc/drives/drive_mapping.h"

#include "platform/program.h"

namespace pc {

Machine::Machine(MachineConfig config)
    : config_(std::move(config)),
      files(config_.instruments ? static_cast<CriticalErrorPath&>(recordedCriticalErrors_) : *this,
            devices_, static_cast<uint16_t>(config_.dosMajor << 8 | config_.dosMinor)) {
  process.dosMajor = config_.dosMajor;
  process.dosMinor = config_.dosMinor;
  process.freeParagraphs = config_.memoryParagraphs;
  process.blockParagraphs = process.freeParagraphs > 0xFFFF ? 0xFFFF : process.freeParagraphs;
  stdio.Attach(config_.inputFd, config_.outputFd, config_.inputIsConsole, config_.outputIsConsole);
  // The first drive is the current one; the free-space model and the write
  // protection are its own.
  bool first = true;
  for (DriveMapping& mapping : config_.drives) {
    const char letter = (mapping.letter >= 'a' && mapping.letter <= 'z')
                            ? static_cast<char>(mapping.letter - 'a' + 'A')
                            : mapping.letter;
    const bool current = std::exchange(first, false);
    if (letter < 'A' || letter > 'Z') continue;
    drives::DriveSetup setup;
    if (current) setup.freeBytes = config_.freeBytes;
    setup.writeProtect = current && config_.writeProtect;
    setup.observer = config_.instruments ? &syncs : nullptr;
    // An image that no longer opens is no drive.
    if (std::unique_ptr<drives::Drive> drive = drives::OpenDrive(mapping, setup)) {
      files.Mount(static_cast<uint8_t>(letter - 'A'), std::move(drive));
    }
  }
  display.Configure(config_, stdio,
                    config_.outputIsConsole ? std::optional<int>(config_.outputFd) : std::nullopt);
  DosServices* watched = &files;
  if (config_.instruments) {
    instruments_ = std::make_unique<InstrumentLayer>(files, calls, faults);
    watched = instruments_.get();
  } else {
    // Nor are the process services recorded.
    calls.SetEnabled(false);
  }
  watch_ = std::make_unique<RouteFileWatch>(*watched, files);
  directOutput_ = !config_.instruments && !stdio.OutputIsConsole();
}

Machine::~Machine() = default;

uint8_t Machine::Raise(uint8_t ah, uint16_t di, uint16_t deviceAttributes) {
  ++process.criticalErrorsRaised;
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
