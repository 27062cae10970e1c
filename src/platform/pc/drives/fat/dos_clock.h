// The time and date DOS stamps on created and written files.
#pragma once

#include <functional>

#include "platform/pc/drives/fat/dir_entry.h"

namespace pc::fat {

using DosClock = std::function<DosStamp()>;

// The host's local time now, in DOS's form; 1 January 1980 for a time DOS
// cannot hold (before 1980, after 2107).
DosStamp HostClockNow();

}  // namespace pc::fat
