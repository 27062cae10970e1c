// How DOS names meet the host names of a directory drive. Pure functions:
// nothing here touches the host.
//
// DOS sees a host entry only when its name is a valid 8.3 name as it stands
// (one to eight name bytes, at most one dot, at most three extension bytes,
// only bytes DOS allows in a name); letter case does not matter, so
// "hroute.sys", "HROUTE.SYS" and "HRoute.Sys" all are HROUTE.SYS. Names DOS
// creates take a letter case that keeps a tree's spelling (CreatedNameCase,
// RenamedNameCase below).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/drives/dos/dos_name.h"

namespace pc::drives {

// The DOS name of a host directory entry, or none when DOS cannot see it.
std::optional<dos::DosName> DosNameOfHostEntry(std::string_view hostName);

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
std::string HostSpelling(const dos::DosName& name, LetterCase letterCase);

}  // namespace pc::drives
