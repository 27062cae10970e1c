// Start-up: what the program checks and takes over from DOS before the pass
// runs.
#pragma once

namespace vorla {

// Tests the DOS version (below 2.0 the program ends at once; 2.00 to 2.09
// is an internal failure), sizes the data area and sets up the string space
// in it, takes interrupt vectors 00h, 04h and 24h, runs the console's start
// step and tests standard input for redirection. The error trap and the
// channel list start empty.
void StartUp();

}  // namespace vorla
