#include "platform/pc/drives/fat/dos_clock.h"

#include <sys/time.h>

#include <ctime>

namespace pc::fat {

DosStamp HostClockNow() {
  struct timeval now {};
  ::gettimeofday(&now, nullptr);
  struct tm local {};
  const time_t seconds = now.tv_sec;
  localtime_r(&seconds, &local);
  DosStamp stamp;
  if (local.tm_year < 80 || local.tm_year > 207) return stamp;
  stamp.time = static_cast<uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
  stamp.date =
      static_cast<uint16_t>((local.tm_year - 80) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
  stamp.tenths = static_cast<uint8_t>((local.tm_sec % 2) * 100L + now.tv_usec / 10000);
  return stamp;
}

}  // namespace pc::fat
