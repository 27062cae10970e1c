// Closing channels.
#pragma once

#include "textfile/channels.h"

namespace vorla {

// Writes out and closes one channel; a number that names no open channel is
// ignored.
void CloseChannel(Channel channel);

// Closes every open channel, oldest first, then resets the disk.
void CloseAllChannels();

// The text-file layer's part of the program's end: CloseAllChannels
// without the disk reset.
void CloseAllChannelsWithoutDiskReset();

}  // namespace vorla
