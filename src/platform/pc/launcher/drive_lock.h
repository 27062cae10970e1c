// One run per drive: an exclusive lock on every host directory (or image
// file) the emulated PC maps as a drive, held for the whole run.
//
// The lock is flock(2) on a descriptor of the directory or file itself, kept
// open until the locks are dropped, so there is no lock file: the kernel
// gives the lock back however the holder ends, a crash and SIGKILL included.
// A directory mapped as two drives is the same drive to another run and is
// locked once.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/machine/machine_config.h"

namespace pc {

class DriveLocks {
 public:
  DriveLocks() = default;
  DriveLocks(const DriveLocks&) = delete;
  DriveLocks& operator=(const DriveLocks&) = delete;
  ~DriveLocks() { Release(); }

  // Locks the host path of every drive, in the order of the paths' device
  // and inode numbers, so that two waiting runs that map the same drives
  // under other letters cannot each hold one the other waits for. With wait,
  // blocks until each drive is free. Without it, a drive in use answers
  // false at once with refusal, one line naming the drive, its host path and
  // the process that holds it, and every lock taken so far is given back; a
  // holder gone by the time it is looked for has freed the drive, which is
  // then taken. A drive whose path cannot be opened or whose file system
  // takes no locks adds one line to warnings and stays unlocked.
  //
  // waitSeconds bounds the wait: a drive still in use when they have passed
  // is refused as without wait, the refusal saying how long it was waited
  // for. waiting, when given, is told once, as the first wait begins, one
  // line naming the drive and its holder.
  bool Acquire(const std::vector<DriveMapping>& drives, bool wait, std::string& refusal,
               std::vector<std::string>& warnings, std::optional<uint32_t> waitSeconds = {},
               const std::function<void(const std::string&)>& waiting = {});

  // Closes every descriptor, which gives the locks back.
  void Release();

 private:
  std::vector<int> descriptors_;
};

// The process holding a whole-file flock(2) on the file with device number
// device and inode number inode, as text in the format of /proc/locks; 0 when
// none is listed there (gone since, or in a PID namespace we cannot see).
pid_t FindFlockHolder(std::string_view procLocks, dev_t device, ino_t inode);

// "process 1234 (vorla)" for the holder of the file open on descriptor, or
// "another process" when it cannot be told.
std::string DescribeLockHolder(int descriptor);

}  // namespace pc
