// What the frame provides to the error trap: the end of the program after a
// failure that cannot be trapped. The error trap sits below the frame and
// calls up only through this header; the frame implements it.
#pragma once

namespace vorla {

// Ends the program as EndProgram does, but keeps the error number: closes
// every channel still open, shows the prompt after a fatal report where it
// applies, gives back the console and the interrupt vectors, and leaves
// through DOS function 4Ch. skipPromptAndRestore leaves out the prompt and
// the giving back, for the internal failures of start-up, which come before
// anything is taken. Never returns.
[[noreturn]] void EndProgramKeepingErrorNumber(bool skipPromptAndRestore);

}  // namespace vorla
