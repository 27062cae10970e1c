// The de-duplication pass over the route file.
#pragma once

namespace vorla {

// Copies the route file into the new file without repeated lines, shows the
// count of dropped lines, replaces the route file by the new file and ends
// the program. Never returns: it ends through EndProgram, or through its
// error handler when anything fails.
void RunPass();

}  // namespace vorla
