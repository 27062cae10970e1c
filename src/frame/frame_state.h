// The frame's own state, shared by start-up, the error trap and the end.
#pragma once

#include <cstdint>

#include "platform/dos_types.h"
#include "runtime/error_number.h"
#include "runtime/error_trap.h"

namespace vorla::frame {

struct ErrorPosition {
  uint16_t segment = 0;
  uint16_t offset = 0;
  uint16_t line = 0;  // statements carry no line numbers
};

struct SavedVectors {
  platform::FarPointer divideError;
  platform::FarPointer overflow;
  platform::FarPointer criticalError;
  bool taken = false;
};

struct FrameState {
  ErrorNumber errorNumber = ErrorNumber::kNone;
  ErrorNumber lastFailure = ErrorNumber::kNone;  // what the exit code tells
  ErrorHandler handler = nullptr;
  bool handling = false;
  ErrorPosition position;
  SavedVectors vectors;
  bool inputRedirected = false;
  bool consoleStarted = false;
};

FrameState& State();

// EndProgram's steps 2 to 6. skipPromptAndRestore leaves out steps 4 and 5,
// for the internal failures of start-up, which have nothing to give back.
[[noreturn]] void FinishProgram(bool skipPromptAndRestore);

// Writes the fatal report for the current error number through function 06h.
void WriteFatalReport();

// Writes bytes through function 06h, the way the fatal report goes out.
void WriteDirect(const char* text);

}  // namespace vorla::frame
