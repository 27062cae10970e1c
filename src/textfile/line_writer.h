// Writing lines to a channel opened for output.
#pragma once

#include "runtime/string_space.h"
#include "textfile/channels.h"

namespace vorla {

// Appends the line's bytes and CR LF to the channel.
void WriteLine(Channel channel, Text line);

// WriteLine(channel, line), then CopyKeptText(line): the same checks, calls,
// errors and string space in the same order, the line's bytes read once for
// both where the line fits the buffer and the copy goes straight on top.
Text WriteLineKeepingCopy(Channel channel, Text line);

}  // namespace vorla
