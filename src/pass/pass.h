// The de-duplication pass over the route file.
#pragma once

#include <cstdint>

namespace vorla {

// Copies the route file into the new file without repeated lines, shows the
// count of dropped lines, replaces the route file by the new file and ends
// the program. Never returns: it ends through EndProgram, or through its
// error handler when anything fails.
void RunPass();

// The count of dropped lines so far.
uint32_t DuplicateCount();

}  // namespace vorla
