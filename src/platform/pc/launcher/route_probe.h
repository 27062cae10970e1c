// The route file's path on a directory drive as the host has it, looked at
// after a run so that the end line can name the host cause of a failure:
// each of ZUL, SYSTEM and HROUTE.SYS (and HROUTE.NEW beside it) found by its
// DOS name in any letter case, with what stands there. Only directory
// entries and their metadata are looked at; no file is read.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <vector>

namespace pc {

struct ProbedEntry {
  enum class Kind {
    kMissing,
    kFile,
    kDirectory,
    kOther,     // a pipe, socket or device node
    kTwoNames,  // two host names give the one DOS name: path and other
    kLinkOut,   // a symbolic link to target, which is outside the drive
    kLinkDangling,
  };
  Kind kind = Kind::kMissing;
  std::filesystem::path path;   // the host entry (the first of two names)
  std::filesystem::path other;  // the second name, or the link's target
  bool throughLink = false;     // a link inside the drive, to path's target
  struct stat info {};          // of the entry, or of a link's target
};

struct RouteProbe {
  // ZUL, SYSTEM, HROUTE.SYS, as far as the walk got: it stops at the first
  // entry that is missing or is no directory where one is needed.
  std::vector<ProbedEntry> steps;
  ProbedEntry newFile;  // HROUTE.NEW, when SYSTEM was reached

  // The first step that is not what the route file's path needs, or
  // nullptr when the route file is a regular file (or a link inside the
  // drive to one).
  const ProbedEntry* FirstFault() const;
  const ProbedEntry& Route() const { return steps.back(); }
  bool RouteIsFile() const { return FirstFault() == nullptr; }
};

// Walks the route file's path below root, a drive's host directory; HROUTE.NEW
// is looked for too unless withNewFile is false.
RouteProbe ProbeRoutePath(const std::filesystem::path& root, bool withNewFile = true);

// The entry of directory whose DOS name is dosName (upper case), under the
// rules above; root is the drive's directory, for links.
ProbedEntry ProbeEntry(const std::filesystem::path& root, const std::filesystem::path& directory,
                       const char* dosName);

}  // namespace pc
