// Channels: numbered handles onto open DOS files, and opening files.
#pragma once

#include <cstdint>

#include "runtime/string_space.h"

namespace vorla {

// A channel number; 1 to 255 are valid.
using Channel = int16_t;

// Forgets every channel (the string space that held the records is new).
void ResetChannelList();

// Opens path on channel for the mode named by the first letter of mode ("I"
// input, "O" output, case ignored); recordLength -1 means none given.
// Raises the error number of the first check that fails.
//
// The pass opens two disk files with "i" and "o", yet OpenFile stays the
// text-file layer's whole operation: it knows every mode letter (A
// opens for appending; R and B are refused once every earlier check has
// passed), the device names a path may begin with ("COM1:", "SCRN:") and
// record lengths, so that each failure keeps its own error number.
void OpenFile(const char* mode, Channel channel, Text path, int16_t recordLength);

}  // namespace vorla
