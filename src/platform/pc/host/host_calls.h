// The host calls the drives make on host directories, the files in them and
// image files, each answering as the host does: a descriptor or -1, 0 or
// errno. One place for them, so that every change a drive makes to the host
// goes through a function named here.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/pc/host/fd.h"

namespace pc::host {

// A directory by its host path (a drive's root); a directory below another
// by name, never through a symbolic link. The host remembers where every
// root it opened resolves to, so that a link below one is followed only to
// somewhere inside its tree (LeadsInside).
Fd OpenDirectory(const std::string& path);
Fd OpenDirectoryBelow(int directoryFd, const std::string& name);
// Whether resolved, a host path with every link resolved, lies in the tree
// of the drive root (OpenDirectory) that the directory open on directoryFd
// lies in; the innermost root, when drives nest.
bool LeadsInside(int directoryFd, const std::string& resolved);
// A directory below another through the symbolic link name, which may lead
// anywhere: the caller checks where it got to (RealPath).
Fd OpenDirectoryThroughLink(int directoryFd, const std::string& name);
// The host path of what fd is open on, with every link resolved; empty when
// the host cannot tell.
std::string RealPath(int fd);

// A regular file of a directory for reading and writing, or for reading
// when the host refuses writing (writable tells which); through a symbolic
// link only to a file inside the drive's tree (LeadsInside, checked on the
// file opened), else ELOOP. Answers 0 or errno.
int OpenFile(int directoryFd, const std::string& name, Fd& file, bool& writable);
// A regular file of a directory for reading only; through a link as above.
int OpenFileForReading(int directoryFd, const std::string& name, Fd& file);
// The file open on fd opened again, for reading and writing: the same file
// whatever its name has become since.
int ReopenForWriting(int fd, Fd& file);
// A new file that must not exist yet (no entry of any kind is replaced),
// open for reading and writing, with the permission bits of mode.
int CreateFile(int directoryFd, const std::string& name, mode_t mode, Fd& file);
// The same, held with an exclusive open-file lock (LockOpenFile) from before
// its name appears, so that nobody else can take the new file first: made
// without a name and linked in once locked. A name that exists answers
// EEXIST, and no failure leaves a file behind, nor does a process killed
// on the way.
int CreateLockedFile(int directoryFd, const std::string& name, mode_t mode, Fd& file);
// How CreateLockedFile makes the file where the file system has no files
// without a name: made and locked under a hidden name of this process (one
// that DOS never sees), then renamed to its own. Only a process killed
// between the two leaves the hidden file behind.
int CreateLockedFileHidden(int directoryFd, const std::string& name, mode_t mode, Fd& file);
int StatFile(int fd, struct stat& info);

// Open-file locks on a whole file, held by the open file description: every
// descriptor duplicated from it shares the lock, and the last one closed
// gives it back, whatever way the process ends. Two descriptions conflict
// even within one process. A shared lock (exclusive false) keeps writers
// out, an exclusive one everyone. Answers 0, or EWOULDBLOCK when another
// open file holds a lock that conflicts; a host that cannot lock the file
// (a file system without such locks) answers 0 and the file goes unlocked.
int LockOpenFile(int fd, bool exclusive);
void UnlockOpenFile(int fd);
// Whether an open file other than fd's holds a lock on the file, of either
// kind: EWOULDBLOCK when one does, else 0 (the locks of fd's own open file,
// and of every descriptor sharing it, never count). A host that cannot tell
// answers 0.
int OthersHoldLock(int fd);

// The names of every entry of a directory but "." and "..", read afresh from
// the directory's start on directoryFd itself (its read position is set
// back; unread says the descriptor was just opened and never read, so it is
// at the start already). types, when given, receives each name's type as
// the listing tells it (DT_DIR, DT_REG, DT_LNK, ...; DT_UNKNOWN where the
// file system does not say), in the same order.
std::vector<std::string> ListNames(int directoryFd, std::vector<unsigned char>* types = nullptr,
                                   bool unread = false);
// An entry of a directory, without following a link.
int StatEntry(int directoryFd, const std::string& name, struct stat& info);
// What a symbolic link of a directory leads to.
int StatThroughLink(int directoryFd, const std::string& name, struct stat& info);
// Where the entry name of a directory leads, every link resolved; empty when
// it leads nowhere.
std::string ResolvedPath(int directoryFd, const std::string& name);

// count bytes of the file open on fd, from byte offset on, read into data or
// written from it, in as many calls as the host takes (one a signal cuts
// short is made again). Answers 0 or errno: ENODATA for a read that meets
// the file's end first, ENOSPC for a write the host takes no byte of.
int ReadAt(int fd, uint64_t offset, void* data, size_t count);
int WriteAt(int fd, uint64_t offset, const void* data, size_t count);

int Unlink(int directoryFd, const std::string& name);
// Renames without ever replacing an existing entry.
int RenameNoReplace(int fromDirectory, const std::string& from, int toDirectory,
                    const std::string& to);
// Every sync of the host goes through Sync, so that a test can make any one
// of them fail. Answers 0 or errno.
//
// A failed sync is final: Linux may mark the data it could not write as
// clean, and a second fsync then answers success over data that never
// reached the disk. No caller retries one.
enum class SyncTarget {
  kFile,       // a file's data and its size (fsync)
  kFileData,   // a file's data only (fdatasync)
  kDirectory,  // a directory's entries (fsync)
};
int Sync(int fd, SyncTarget target);
// For tests: when set, asked before each sync; an errno it answers fails
// the sync without the host being asked, 0 lets it go on. It may be asked
// from a file's background thread.
using SyncFaultHook = std::function<int(SyncTarget target)>;
void SetSyncFaultHook(SyncFaultHook hook);

}  // namespace pc::host
