// What each DOS call of a run is for, which answers it can meet, and the
// error number each answer must raise: the one place the sweep takes its
// expectations from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/pc/instruments/call_log.h"
#include "platform/pc/instruments/fault_plan.h"

namespace vorla_test::system {

// The step of the program a DOS call belongs to.
enum class Step {
  kNotSwept,      // start-up, console output and the end: not file services
  kCurrentDrive,  // 19h
  kTransferArea,  // 1Ah
  kOpenInput,     // 3Dh for reading
  kOpenOutput,    // the first 3Dh for writing
  kCreate,        // 3Ch of a missing new file
  kCloseCreated,  // 3Eh of the handle 3Ch gave
  kReopenOutput,  // the second 3Dh for writing
  kDeviceInfo,    // 4400h on a channel's handle
  kRead,          // 3Fh
  kTruncate,      // 40h with a count of 0
  kWrite,         // 40h with data
  kMoveToEnd,     // 42h
  kClose,         // 3Eh of a channel
  kFindFirst,     // 4Eh
  kDelete,        // 41h
  kFindNext,      // 4Fh
  kRename,        // 56h
  kDiskReset,     // 0Dh
  kSelectDisk,    // 0Eh
  kConsoleWrite,  // 40h of one byte to the redirected standard output
};

const char* StepName(Step step);

// The step of calls[index], from the calls before it.
Step ClassifyCall(const std::vector<pc::DosCall>& calls, size_t index);

// True for the functions whose faults are matched by handle.
bool TakesHandle(uint16_t function);

struct Answer {
  pc::Fault fault;
  std::string label;
};

// Every answer the call can meet: the DOS error codes the failure tables
// map for its function, a short write for a write with data, and the
// critical errors write-protect, not ready, write fault and general failure
// on a disk for every call that reaches the disk.
std::vector<Answer> AnswersFor(Step step, const pc::DosCall& call);

// The error number the program must raise when the call of this step meets
// this answer under DOS dosMajor; none when the program carries on as if the
// call had succeeded (for a console write: without the byte it lost).
std::optional<int> ExpectedError(Step step, const pc::Fault& fault, uint8_t dosMajor);

}  // namespace vorla_test::system
