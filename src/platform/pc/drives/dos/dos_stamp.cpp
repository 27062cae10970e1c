/*
 * Packs a host time into DOS's 16-bit time and date words, reading the host clock and converting
 * to local time first when asked.
 */
#include "platform/pc/drives/dos/dos_stamp.h"

namespace pc::dos {

DosStamp StampOf(const std::tm& local, uint32_t hundredths) {
  DosStamp stamp;
  if (local.tm_year < 80 || local.tm_year > 207) return stamp;
  stamp.time = static_cast<uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
  stamp.date =
      static_cast<uint16_t>((local.tm_year - 80) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
  // The halving above loses an odd second: 13 s with 45 hundredths packs as 6 units, and tenths
  // becomes 145.
  stamp.tenths = static_cast<uint8_t>((local.tm_sec % 2) * 100 + hundredths % 100);
  return stamp;
}

DosStamp LocalStamp(std::time_t seconds, uint32_t hundredths) {
  std::tm local{};
  localtime_r(&seconds, &local);
  return StampOf(local, hundredths);
}

DosStamp HostClockNow() {
  std::timespec now{};
  std::timespec_get(&now, TIME_UTC);
  return LocalStamp(now.tv_sec, static_cast<uint32_t>(now.tv_nsec / 10000000));
}

}  // namespace pc::dos
