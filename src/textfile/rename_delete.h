// Deleting and renaming files by path.
#pragma once

#include "runtime/string_space.h"

namespace vorla {

// Deletes every ordinary file the path names; its last component may hold
// the wildcards * and ?.
void DeleteFiles(Text path);

// Gives the file at oldPath the name newPath.
void RenameFile(Text oldPath, Text newPath);

}  // namespace vorla
