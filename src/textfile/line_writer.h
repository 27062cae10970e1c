// Writing lines to a channel opened for output.
#pragma once

#include "runtime/string_space.h"
#include "textfile/channels.h"

namespace vorla {

// Appends the line's bytes and CR LF to the channel.
void WriteLine(Channel channel, Text line);

}  // namespace vorla
