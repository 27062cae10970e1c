// Reading lines from a channel opened for input.
#pragma once

#include <cstdint>

#include "runtime/string_space.h"
#include "textfile/channels.h"

namespace vorla {

// -1 when the channel has no more data, 0 when it has. Consumes nothing.
int16_t AtEndOfFile(Channel channel);

// The next line of the channel without its terminator, as a transient value.
Text ReadLine(Channel channel);

}  // namespace vorla
