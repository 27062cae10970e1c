// What a run did with the route file and the new file, as the DOS calls the
// program made answered (see route_file_watch.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace pc {

struct RouteFileRecord {
  // The route file (\ZUL\SYSTEM\HROUTE.SYS), as its reads answered it.
  bool routeOpened = false;
  uint64_t routeSize = 0;  // when it was opened
  uint64_t bytesRead = 0;
  // The program has read all its data: a read answered no bytes, or the
  // data's Ctrl-Z came in.
  bool readToEnd = false;
  // In the data (the bytes before the first Ctrl-Z) read so far.
  bool sawCarriageReturn = false;
  bool sawLineFeed = false;
  // Where the first Ctrl-Z stands: the bytes of data before it.
  std::optional<uint64_t> ctrlZAt;

  // The new file (\ZUL\SYSTEM\HROUTE.NEW), created or opened for writing.
  bool newOpened = false;
  bool newWriteFailed = false;  // a write refused or short
  // Closed well after the program had read all the route file's data, with
  // every write taken: the new file is the complete result.
  bool newComplete = false;

  bool routeDeleted = false;  // the delete of the route file answered success
  bool replaced = false;      // and the rename of the new file onto its name
};

}  // namespace pc
