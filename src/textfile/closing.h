// Closing channels.
#pragma once

#include "textfile/channels.h"

namespace vorla {

// Writes out and closes one channel; a number that names no open channel is
// ignored.
void CloseChannel(Channel channel);

// Closes every open channel, oldest first, then resets the disk.
void CloseAllChannels();

// The Text files subsystem's end step: closes every open channel, oldest
// first, without the disk reset.
void CloseEveryChannel();

}  // namespace vorla
