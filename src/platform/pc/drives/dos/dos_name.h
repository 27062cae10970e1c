// 8.3 names as DOS keeps them: in a directory entry, in a search pattern
// and in every drive's answers. Pure functions.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace pc::dos {

// A name in DOS's directory form: eight name bytes and three extension
// bytes, upper case, padded with blanks. In a pattern '?' matches any byte.
struct DosName {
  std::array<char, 11> bytes{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

  // "NAME.EXT", or "NAME" when the extension is blank, as find first shows
  // it.
  std::string Text() const;
  // Holds a '?': a pattern, which names no single file.
  bool HasWildcard() const;
  // True when this name, as a pattern, matches name.
  bool Matches(const DosName& name) const;
  // The check byte a long-name entry carries of the short name it belongs
  // to.
  uint8_t Checksum() const;

  friend bool operator==(const DosName&, const DosName&) = default;
};

enum class NameStatus { kOk, kWildcard, kInvalid };

struct ParsedName {
  NameStatus status = NameStatus::kInvalid;
  DosName name;
};

// How much of a component a name may leave out.
enum class NameFit {
  // As DOS reads the paths a program gives it: a name longer than eight
  // bytes or an extension longer than three is cut off, and whatever
  // follows a '*' in its field is dropped.
  kCut,
  // As a name must stand to be a directory entry's own (a host file's name,
  // a name written on a volume): a field longer than its width, or a byte
  // after a '*' in its field, makes the component invalid.
  kWhole,
};

// One component of a path ("HROUTE.SYS", "hroute.sys", "*.*"): letters a to
// z upper-cased, '*' standing for '?' up to the end of its field; kWildcard
// when the name holds a '?' or a '*'. Invalid: an empty name, a name that
// starts with a blank, a second dot, or a byte DOS does not allow in a name
// (control bytes, DEL, and " + , / : ; < = > [ \ ] |). "." and ".." are not
// names (the path parser handles them).
ParsedName ParseComponent(std::string_view component, NameFit fit = NameFit::kCut);

}  // namespace pc::dos
