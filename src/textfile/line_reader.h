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

// AtEndOfFile(channel), then, when it answers 0, ReadLine(channel) into
// line: false at the end of the data, with line left as it was. The same
// tests, DOS calls and errors as the two in turn; the channel is looked up
// once, as nothing between the two can change it.
bool ReadLineUnlessAtEnd(Channel channel, Text& line);

}  // namespace vorla
