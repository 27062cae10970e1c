// DOS paths as the kernel reads them, and the character devices DOS knows
// in every directory. Pure functions on the 8.3 names of drives/dos/.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos_error_codes.h"
#include "platform/pc/drives/dos/dos_name.h"

namespace pc::names {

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
Device DeviceOf(const dos::DosName& name);

// A DOS path taken apart: the drive (0 for A:, none for the current one),
// the directories from the root with "." and ".." resolved, and the last
// component as written (empty when the path ends in a separator, ".", or
// "..").
struct ParsedPath {
  platform::DosError error = platform::DosError::kNone;  // kPathNotFound for a bad directory part
  std::optional<uint8_t> drive;
  std::vector<dos::DosName> directories;
  std::string last;
};

// Parses an ASCIIZ DOS path relative to currentDirectory (the directories
// of the drive's current directory, from the root). "\" and "/" both
// separate; ".." at the root, an empty component or an invalid or wildcard
// directory name answer path not found. Components are read as DOS reads
// them (dos::NameFit::kCut).
ParsedPath ParseDosPath(const char* path, const std::vector<dos::DosName>& currentDirectory);

}  // namespace pc::names
