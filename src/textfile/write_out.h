// Writing out an output channel's buffer, shared by the line writer and
// closing.
#pragma once

#include "textfile/channel_record.h"

namespace vorla::textfile {

enum class WriteOutFor { kWriting, kClosing };

// Makes a pending truncation (a write of zero bytes), then writes the
// buffered bytes with function 40h and empties the buffer. A short write
// raises 61 after closing the handle and removing the record; a refused
// write raises 70 or 75 (57 on a device), removing the channel the same way
// only while it is being closed.
void WriteOutBuffer(ChannelRecord& record, WriteOutFor purpose);

}  // namespace vorla::textfile
