// The time and date DOS stamps on directory entries, in its packed form.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>

namespace pc::dos {

// Hours, minutes and two-second units in time; years from 1980, month and
// day in date. tenths (0-199) adds the odd second and the hundredths a
// creation time carries.
struct DosStamp {
  uint16_t time = 0;
  uint16_t date = (1 << 5) | 1;  // 1 January 1980
  uint8_t tenths = 0;
  friend bool operator==(const DosStamp&, const DosStamp&) = default;
};

// A broken-down local time (as localtime_r gives it) and the hundredths of
// a second past it, packed. DOS holds the years 1980 to 2107 only: a time
// outside them is 1 January 1980, 00:00:00, the earliest DOS can tell.
DosStamp StampOf(const std::tm& local, uint32_t hundredths = 0);

// A host time (seconds since the epoch) in the host's local time zone.
DosStamp LocalStamp(std::time_t seconds, uint32_t hundredths = 0);

// The host's local time now.
DosStamp HostClockNow();

// Where a drive takes the time of the files it creates and writes.
using DosClock = std::function<DosStamp()>;

}  // namespace pc::dos
