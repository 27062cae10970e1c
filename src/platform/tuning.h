// The knobs that trade speed against size or memory and change nothing a
// run produces: every constant here may take any value in its range without
// a byte of output, a screen cell or an exit code changing. Constants that
// define behaviour or limits stay with the code they define.
#pragma once

// Marks the one loop where speed is wanted over size: everything it calls is
// inlined into it. Builds for size (the DOS image) leave it out, since the
// inlined copies would take string space away.
#if defined(__OPTIMIZE_SIZE__)
#define VORLA_HOT_LOOP
#else
#define VORLA_HOT_LOOP [[gnu::flatten]]
#endif
