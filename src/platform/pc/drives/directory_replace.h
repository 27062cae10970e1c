// The host calls of a directory drive's replacement of one file by another
// and of the files it creates, beside the other host calls of the drive
// (host/host_calls.h), each answering as the host does: 0 or errno.
//
// A replacement keeps what an editor that rewrites a file in place keeps:
// the replaced file's permission bits, its owner and group where the
// process may set them (the owner as the superuser only; the group where
// the process owns the file and is a member of the group), and its
// extended attributes of the user namespace and its access ACL where the
// file system has them. Where the group cannot be set, the new file keeps
// its own group without the group's permissions and without the ACL, so
// that no one reads the new file who could not read the old one.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/pc/host/fd.h"

namespace pc::drives {

// Renames from to to, replacing the file to in one step of the host.
int RenameOver(int fromDirectory, const std::string& from, int toDirectory, const std::string& to);

// Gives the file open on fd the mode, owner, group and extended attributes
// of the file open on replaced, as far as the host lets it.
void TakeOverAttributes(int replaced, int fd);

// The file open on fd opened again, for reading, as an open file of its own
// (it shares no lock with fd).
int ReopenForReading(int fd, Fd& file);

int SetMode(int fd, mode_t mode);

// The process's file mode creation mask.
mode_t CurrentUmask();

}  // namespace pc::drives
