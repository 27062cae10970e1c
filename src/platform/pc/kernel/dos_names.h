// DOS names and paths, and how they meet host directory entries. Pure
// functions: nothing here touches the host.
//
// DOS sees a host entry only when its name is a valid 8.3 name as it stands
// (one to eight name bytes, at most one dot, at most three extension bytes,
// only bytes DOS allows in a name); letter case does not matter, so
// "hroute.sys", "HROUTE.SYS" and "HRoute.Sys" all are HROUTE.SYS. Names DOS
// creates take a letter case that keeps a tree's spelling (CreatedNameCase,
// RenamedNameCase below).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_error_codes.h"

namespace pc::names {

// A name in DOS's directory form: eight name bytes and three extension
// bytes, upper case, padded with blanks. '?' in a pattern matches any byte.
struct DosName {
  std::array<char, 11> fcb{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

  // "NAME.EXT", or "NAME" for an empty extension, as find first shows it.
  std::string Text() const;
  friend bool operator==(const DosName&, const DosName&) = default;
};

enum class NameStatus { kOk, kWildcard, kInvalid };

struct ParsedName {
  NameStatus status = NameStatus::kInvalid;
  DosName name;
};

// One component of a path as DOS reads it: letters a to z upper-cased, a
// name longer than eight bytes or an extension longer than three cut off,
// '*' standing for '?' up to the end of its field. Invalid: an empty name, a
// second dot, or a byte DOS does not allow in a name. "." and ".." are not
// names (the path parser handles them).
ParsedName ParseComponent(std::string_view component);

// The DOS name of a host directory entry, or none when DOS cannot see it.
std::optional<DosName> DosNameOfHostEntry(std::string_view hostName);

// True when name (wildcards allowed) matches the pattern's name.
bool Matches(const DosName& pattern, const DosName& name);

// The character devices DOS knows in every directory.
enum class Device {
  kNone,
  kNul,
  kCon,
  kAux,
  kPrn,
  kCom1,
  kCom2,
  kCom3,
  kCom4,
  kLpt1,
  kLpt2,
  kLpt3,
  kClock
};

// The device a name stands for, whatever its extension: "NUL", "nul.txt"
// and "CON.X" are devices.
Device DeviceOf(const DosName& name);

// A DOS path taken apart: the drive (0 for A:, none for the current one),
// the directories from the root with "." and ".." resolved, and the last
// component as written (empty when the path ends in a separator, ".", or
// "..").
struct ParsedPath {
  platform::DosError error = platform::DosError::kNone;  // kPathNotFound for a bad directory part
  std::optional<uint8_t> drive;
  std::vector<DosName> directories;
  std::string last;
};

// Parses an ASCIIZ DOS path relative to currentDirectory (the directories
// of the drive's current directory, from the root). "\" and "/" both
// separate; ".." at the root, an empty component or an invalid or wildcard
// directory name answer path not found.
ParsedPath ParseDosPath(const char* path, const std::vector<DosName>& currentDirectory);

enum class LetterCase { kUpper, kLower };

// The letter case of a name DOS creates in a directory: the case most of the
// directory's entries are written in (counting only names with letters of
// one case); on a tie the case of the directory's own name, and upper case
// when that has none either. So a new file in a lower-case tree is lower
// case, and one in an upper-case tree upper case.
LetterCase CreatedNameCase(const std::vector<std::string>& entryHostNames,
                           std::string_view directoryHostName);

// The letter case of the new name of a renamed file: the case of its old
// host name when that is in one case, else as CreatedNameCase in the target
// directory. Renaming hroute.new to HROUTE.SYS gives hroute.sys.
LetterCase RenamedNameCase(std::string_view oldHostName,
                           const std::vector<std::string>& targetEntryHostNames,
                           std::string_view targetDirectoryHostName);

// The host spelling of a DOS name in the given case ("hroute.sys").
std::string HostSpelling(const DosName& name, LetterCase letterCase);

}  // namespace pc::names
