// Path preparation: what every file operation hands DOS instead of the path
// it was given.
#pragma once

#include <cstdint>

#include "runtime/error_number.h"

namespace vorla {

// NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): text, as below
struct FullPath {
  static constexpr uint16_t kMaxLength = 129;

  // kBadFileName or kDeviceUnavailable when the path is refused; then the
  // other fields mean nothing.
  ErrorNumber error = ErrorNumber::kNone;
  uint8_t length = 0;
  // Index of the last component's first byte, just after the last separator.
  uint8_t lastComponent = 0;
  bool wildcard = false;  // holds * or ?
  // Zero-terminated for DOS; the bytes past the terminator are never read,
  // and nothing sets them.
  char text[kMaxLength + 1];
};

// Makes the full path of path: drive letter and colon (function 19h when the
// path names no drive), the drive's current directory (function 47h) for a
// path that does not start at the root, letters upper-cased, "." and ".."
// components resolved and every name brought into the 8.3 form. Answers
// error 64 for a forbidden byte, a misplaced dot, ".." above the root or more
// than 129 characters, and 68 when the current directory cannot be read.
FullPath MakeFullPath(const uint8_t* path, uint16_t length);

namespace textfile {

// MakeFullPath of a text value; raises the error it answers.
FullPath RequireFullPath(const uint8_t* path, uint16_t length);

}  // namespace textfile
}  // namespace vorla
