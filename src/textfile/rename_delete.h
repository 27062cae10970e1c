// Deleting and renaming files by path.
#pragma once

#include "runtime/string_space.h"

namespace vorla {

// Deletes every ordinary file the path names; its last component may hold
// the wildcards * and ?. The pass deletes one file by its exact name, yet
// the wildcards stay: they are part of what the text-file layer offers,
// and a name without one is the one-file case of the same search.
void DeleteFiles(Text path);

// Gives the file at oldPath the name newPath.
void RenameFile(Text oldPath, Text newPath);

}  // namespace vorla
