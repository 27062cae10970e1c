// The find record: the 43 bytes at the disk transfer area that functions
// 4Eh and 4Fh fill in. DOS keeps the state of the search in the first 21
// bytes, for function 4Fh to go on from.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

struct FindRecord {
  uint8_t searchState[21];  // DOS's own: the drive, pattern, attribute, position
  uint8_t attribute;        // of the entry found
  uint8_t time[2];          // little-endian DOS time
  uint8_t date[2];          // little-endian DOS date
  uint8_t size[4];          // little-endian byte count
  char name[13];            // "NAME.EXT", NUL-terminated
};

static_assert(sizeof(FindRecord) == 0x2B);
static_assert(offsetof(FindRecord, attribute) == 0x15);
static_assert(offsetof(FindRecord, time) == 0x16);
static_assert(offsetof(FindRecord, date) == 0x18);
static_assert(offsetof(FindRecord, size) == 0x1A);
static_assert(offsetof(FindRecord, name) == 0x1E);

}  // namespace platform
