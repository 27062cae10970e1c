// The host calls the directory drive makes on host directories and the files
// in them, each answering as the host does: a descriptor or -1, 0 or errno.
// One place for them, so that every change a drive makes to the host goes
// through a function named here.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/pc/host/fd.h"

namespace pc::host {

// A directory by its host path; a directory below another by name, never
// through a symbolic link.
Fd OpenDirectory(const std::string& path);
Fd OpenDirectoryBelow(int directoryFd, const std::string& name);

// A regular file of a directory for reading and writing, or for reading
// when the host refuses writing (writable tells which); never through a
// symbolic link. Answers 0 or errno.
int OpenFile(int directoryFd, const std::string& name, Fd& file, bool& writable);
// A new file that must not exist yet (no entry of any kind is replaced),
// open for reading and writing, with the permission bits of mode.
int CreateFile(int directoryFd, const std::string& name, mode_t mode, Fd& file);
int StatFile(int fd, struct stat& info);

// The names of every entry of a directory but "." and "..".
std::vector<std::string> ListNames(int directoryFd);
// An entry of a directory, without following a link.
int StatEntry(int directoryFd, const std::string& name, struct stat& info);

int Unlink(int directoryFd, const std::string& name);
// Renames without ever replacing an existing entry.
int RenameNoReplace(int fromDirectory, const std::string& from, int toDirectory,
                    const std::string& to);
// Makes a directory's entries durable.
int SyncDirectory(int directoryFd);

}  // namespace pc::host
