// The knobs that trade speed against size or memory and change nothing a
// run produces: every constant here may take any value in its range without
// a byte of output, a screen cell or an exit code changing. Constants that
// define behaviour or limits stay with the code they define.
#pragma once

#include <cstddef>
#include <cstdint>

// Marks the one loop where speed is wanted over size: everything it calls is
// inlined into it. Builds for size (the DOS image) leave it out, since the
// inlined copies would take string space away.
#if defined(__OPTIMIZE_SIZE__)
#define VORLA_HOT_LOOP
#else
#define VORLA_HOT_LOOP [[gnu::flatten]]
#endif

// The emulated PC's speed-only constants.
namespace platform::tuning {

// Bytes of a host file the emulated DOS keeps in its window: larger moves
// more per host call and holds more memory per open file. At least 64 KB,
// the most one DOS call moves.
inline constexpr uint32_t kHostWindowBytes = 128 * 1024;

// Bytes written out (or read past) before a host file's background thread
// starts the host's write-back (or drops the cached pages): smaller starts
// the thread for smaller files and makes more, smaller hints.
inline constexpr uint64_t kBackgroundStartBytes = uint64_t{1} << 20;

// Bytes written out between two background syncs of a file's data: smaller
// leaves less for the sync at close and makes more syncs during the run.
inline constexpr uint64_t kBackgroundSyncBytes = uint64_t{4} << 20;

// Bytes of redirected standard output gathered before one host write:
// larger makes fewer host writes and holds more memory.
inline constexpr size_t kOutputBufferBytes = size_t{1} << 16;

// Milliseconds between two draws of the terminal view while the program
// runs: shorter shows the screen closer to the moment and spends more time
// and terminal output on draws. The last draw at the end shows the final
// screen whatever the interval.
inline constexpr int64_t kRedrawIntervalMs = 30;

// Display operations between two looks at the clock for a timed draw:
// larger reads the clock less often and lets a draw come later.
inline constexpr uint32_t kDisplayOperationsPerClockCheck = 4096;

}  // namespace platform::tuning
