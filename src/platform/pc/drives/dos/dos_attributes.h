// The attribute byte of a directory entry, and which entries a search
// shows.
#pragma once

#include <cstdint>

namespace pc::dos {

namespace attribute {
inline constexpr uint8_t kReadOnly = 0x01;
inline constexpr uint8_t kHidden = 0x02;
inline constexpr uint8_t kSystem = 0x04;
inline constexpr uint8_t kVolumeLabel = 0x08;
inline constexpr uint8_t kDirectory = 0x10;
inline constexpr uint8_t kArchive = 0x20;
}  // namespace attribute

// Whether find first and find next (functions 4Eh, 4Fh) with the search
// attributes given show an entry with the attributes entry. Read-only and
// archived entries are always shown; hidden, system and directory entries
// only when the search has their bits; volume labels only when the search
// is the label bit alone, and then nothing else.
constexpr bool FindShows(uint8_t entry, uint8_t search) {
  const bool labels = search == attribute::kVolumeLabel;
  if (((entry & attribute::kVolumeLabel) != 0) != labels) return false;
  if (labels) return true;
  constexpr uint8_t kAsked = attribute::kHidden | attribute::kSystem | attribute::kDirectory;
  return (entry & kAsked & ~search) == 0;
}

}  // namespace pc::dos
