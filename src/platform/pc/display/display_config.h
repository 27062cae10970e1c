// How the emulated display adapter is set up at power-on: which adapter it
// is, the video mode it starts in and the text rows it starts with.
#pragma once

#include <cstdint>
#include <optional>

namespace pc {

enum class Adapter { kMda, kCga, kEga, kVga, kMcga };

struct DisplayConfig {
  Adapter adapter = Adapter::kVga;
  // The BIOS video mode at start; none means 3, or 7 on an MDA.
  std::optional<uint8_t> videoMode;
  uint8_t rows = 25;
};

}  // namespace pc
