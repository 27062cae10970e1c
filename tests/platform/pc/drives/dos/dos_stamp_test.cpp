// DOS's packed time and date, and the times it cannot hold.
#include "platform/pc/drives/dos/dos_stamp.h"

#include <gtest/gtest.h>

namespace {

using pc::dos::DosStamp;

// Compares packed DOS stamps with values built by small helpers: Local makes a broken-down time,
// and Date and Time pack the expected words. StampOf is tested with fixed local times, including
// ones outside 1980 to 2107, and LocalStamp with host seconds that pass through the local time
// zone.
std::tm Local(int year, int month, int day, int hour, int minute, int second) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  return local;
}

// The year sits above bit 8, the month above bit 4: 17 May 2024 is 44, 5 and 17, or 58B1h. The
// year 2107 gives 127, the largest value that fits the seven bits left.
uint16_t Date(int year, int month, int day) {
  return static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day);
}

// Seconds are halved to fit five bits, so 30 and 31 both give 15.
uint16_t Time(int hour, int minute, int second) {
  return static_cast<uint16_t>(hour << 11 | minute << 5 | second / 2);
}

TEST(DosStamp, PacksLocalTimes) {
  const DosStamp earliest{0, Date(1980, 1, 1), 0};
  const struct {
    const char* what = nullptr;
    std::tm local{};
    uint32_t hundredths = 0;
    DosStamp stamp;
  } cases[] = {
      {"a time of day",
       Local(2024, 5, 17, 13, 45, 30),
       0,
       {Time(13, 45, 30), Date(2024, 5, 17), 0}},
      {"an odd second goes to tenths",
       Local(2024, 5, 17, 13, 45, 31),
       25,
       {Time(13, 45, 30), Date(2024, 5, 17), 125}},
      {"the first instant DOS holds", Local(1980, 1, 1, 0, 0, 0), 0, earliest},
      {"the last instant DOS holds",
       Local(2107, 12, 31, 23, 59, 59),
       99,
       {Time(23, 59, 58), Date(2107, 12, 31), 199}},
      {"before 1980", Local(1979, 12, 31, 23, 59, 59), 50, earliest},
      {"the epoch", Local(1970, 1, 1, 0, 0, 0), 0, earliest},
      {"after 2107", Local(2108, 1, 1, 0, 0, 0), 0, earliest},
      {"far after 2107", Local(2200, 6, 15, 12, 0, 0), 0, earliest},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The second lost by halving returns in tenths, which counts hundredths: 31 seconds and 25
    // hundredths give 100 + 25 = 125. Times out of range drop their hundredths too.
    const DosStamp stamp = pc::dos::StampOf(c.local, c.hundredths);
    EXPECT_EQ(stamp.time, c.stamp.time);
    EXPECT_EQ(stamp.date, c.stamp.date);
    EXPECT_EQ(stamp.tenths, c.stamp.tenths);
  }
}

TEST(DosStamp, HostTimesInTheLocalZone) {
  // Midday keeps the date whatever the zone's offset.
  std::tm midday = Local(2024, 5, 17, 12, 0, 0);
  // Lets mktime work out whether daylight saving applies; the zero from Local would declare
  // standard time and could shift noon by an hour.
  midday.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&midday);
  EXPECT_EQ(pc::dos::LocalStamp(seconds), (DosStamp{Time(12, 0, 0), Date(2024, 5, 17), 0}));
  // The epoch is before 1980 in every zone.
  EXPECT_EQ(pc::dos::LocalStamp(0), DosStamp{});
}

}  // namespace
