// The frame's own state, shared by start-up and the end: what start-up took
// from DOS and must give back, and what it found.
#pragma once

#include "platform/dos_types.h"

namespace vorla::frame {

struct SavedVectors {
  platform::FarPointer divideError;
  platform::FarPointer overflow;
  platform::FarPointer criticalError;
  bool taken = false;
};

struct FrameState {
  SavedVectors vectors;
  bool inputRedirected = false;
  bool consoleStarted = false;
};

FrameState& State();

// Back to the state before start-up: nothing taken, nothing found.
void ResetFrameState();

}  // namespace vorla::frame
