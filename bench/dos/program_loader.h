// Loading a DOS program as DOS does: the PSP, then an MZ executable with its
// relocations, or a .COM image at offset 100h.
#pragma once

#include <string>

#include "machine.h"

namespace doscount {

// Loads the file into the machine's memory at the PSP's segment and sets the
// processor's registers for its entry. Answers an empty string, or why the
// file cannot be loaded.
std::string LoadProgram(Machine& machine, const std::string& path);

}  // namespace doscount
