// 8.3 names as a directory entry holds them: eight name bytes and three
// extension bytes, upper case, padded with blanks. In a search pattern '?'
// matches any byte.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pc::fat {

struct ShortName {
  std::array<char, 11> bytes{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

  // One path component in DOS's form ("HROUTE.SYS", "hroute.sys", "*.*"):
  // a to z upper-cased, one to eight name bytes, at most three extension
  // bytes; none for anything else, a byte DOS does not allow in a name
  // included. With wildcards, '*' fills its field with '?'.
  static std::optional<ShortName> Parse(std::string_view component, bool wildcards = false);

  // "NAME.EXT", or "NAME" when the extension is blank, as find first shows it.
  std::string Text() const;
  bool HasWildcard() const;
  // True when this name, as a pattern, matches name.
  bool Matches(const ShortName& name) const;
  // The check byte a long-name entry carries of the short name it belongs to.
  uint8_t Checksum() const;

  friend bool operator==(const ShortName&, const ShortName&) = default;
};

}  // namespace pc::fat
