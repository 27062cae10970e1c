// The program's end.
#pragma once

namespace vorla {

// Ends the program: closes every channel still open, gives back the display,
// the Ctrl-Break setting and the interrupt vectors, and leaves through DOS
// function 4Ch with ExitCode(). Never returns.
[[noreturn]] void EndProgram();

}  // namespace vorla
