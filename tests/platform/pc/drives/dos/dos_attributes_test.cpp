// Which entries a search shows, by their attributes and the search's.
#include "platform/pc/drives/dos/dos_attributes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs seven kinds of entry against each search attribute and draws the result as a string, one
// mark per entry shown and a dot per entry left out. Hidden, system and directory entries need
// their own bits in the search, so a hidden directory appears for 12h but not for 10h or 02h. A
// label appears for exactly 08h, not for 09h or 18h.
TEST(DosAttributes, FindShows) {
  constexpr uint8_t kPlain = 0x20;
  constexpr uint8_t kReadOnly = 0x21;
  constexpr uint8_t kHidden = 0x22;
  constexpr uint8_t kSystem = 0x24;
  constexpr uint8_t kLabel = 0x08;
  constexpr uint8_t kDirectory = 0x10;
  constexpr uint8_t kHiddenDirectory = 0x12;
  const struct {
    uint8_t search;
    std::string shown;  // of plain, read-only, hidden, system, label, directory, hidden directory
  } cases[] = {
      {0x00, "PR....."}, {0x01, "PR....."}, {0x20, "PR....."}, {0x02, "PRH...."},
      {0x04, "PR.S..."}, {0x10, "PR...D."}, {0x12, "PRH..DB"}, {0x16, "PRHS.DB"},
      {0x08, "....L.."}, {0x09, "PR....."}, {0x18, "PR...D."}, {0x3F, "PRHS.DB"},
  };
  const uint8_t entries[] = {kPlain, kReadOnly,  kHidden,         kSystem,
                             kLabel, kDirectory, kHiddenDirectory};
  // Must keep the order of the entries array, since one index serves both.
  const char marks[] = "PRHSLDB";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.search));
    std::string shown;
    for (size_t i = 0; i < std::size(entries); ++i) {
      shown += pc::dos::FindShows(entries[i], c.search) ? marks[i] : '.';
    }
    EXPECT_EQ(shown, c.shown);
  }
}

}  // namespace
