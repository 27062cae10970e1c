// Path preparation: drive, current directory, upper case, "." and ".."
// resolved and every component in the 8.3 form, as DOS wants a path.
#include "textfile/full_path.h"

#include "platform/dos_file.h"
#include "runtime/error_trap.h"

namespace vorla {
namespace {

constexpr uint16_t kDirectoryBufferBytes = 64;

constexpr bool IsSeparator(uint8_t b) {
  return b == '\\' || b == '/';
}

// One bit for each byte below 80h, set for the bytes a name may not hold:
// the control bytes and this punctuation. Every byte from 80h up may.
struct ForbiddenBytes {
  uint8_t bits[16] = {};
};

constexpr ForbiddenBytes MakeForbiddenBytes() {
  constexpr char kPunctuation[] = "\"+,:;<=>[]|";
  ForbiddenBytes table;
  auto set = [&table](uint8_t b) { table.bits[b >> 3] |= static_cast<uint8_t>(1 << (b & 7)); };
  for (uint8_t b = 0; b < 0x20; ++b) set(b);
  for (char c : kPunctuation) set(static_cast<uint8_t>(c));
  return table;
}

constexpr ForbiddenBytes kForbiddenBytes = MakeForbiddenBytes();

constexpr bool IsForbidden(uint8_t b) {
  return b < 0x80 && (kForbiddenBytes.bits[b >> 3] >> (b & 7) & 1) != 0;
}

constexpr uint8_t Upper(uint8_t b) {
  return b >= 'a' && b <= 'z' ? static_cast<uint8_t>(b - 'a' + 'A') : b;
}

// For each byte that takes no rule of its own (not forbidden, no separator,
// dot or wildcard): the byte a name holds for it, upper-cased; 0 for every
// other. Every byte from 80h up is such a byte, held as it is. The table
// covers all 256 bytes so that a look-up needs no test before it.
struct PlainBytes {
  uint8_t held[0x100] = {};
};

constexpr PlainBytes MakePlainBytes() {
  PlainBytes table;
  for (uint16_t b = 0; b < 0x100; ++b) {
    const auto byte = static_cast<uint8_t>(b);
    if (IsForbidden(byte) || IsSeparator(byte) || byte == '.' || byte == '*' || byte == '?') {
      continue;
    }
    table.held[b] = Upper(byte);
  }
  return table;
}

constexpr PlainBytes kPlainBytes = MakePlainBytes();
static_assert(kPlainBytes.held[0] == 0, "NUL is forbidden, so 0 names no plain byte");

// The byte a name holds for b, or 0 when b takes a rule of its own.
uint8_t PlainByte(uint8_t b) {
  return kPlainBytes.held[b];
}

// Builds the full path byte by byte, tracking the component being read.
class Builder {
 public:
  explicit Builder(FullPath& out) : out_(out) {}

  bool Failed() const { return out_.error != ErrorNumber::kNone; }

  void Fail() { out_.error = ErrorNumber::kBadFileName; }

  // Inline at every use: it runs for each byte of each path, and a call
  // costs more instructions than its body.
  [[gnu::always_inline]] void Append(uint8_t b) {
    if (out_.length >= FullPath::kMaxLength) return Fail();
    out_.text[out_.length++] = static_cast<char>(b);
  }

  void StartComponent() {
    part_ = Part::kStart;
    dots_ = 0;
    nameBytes_ = 0;
    extensionBytes_ = 0;
    componentStart_ = out_.length;
  }

  void Separator(uint8_t b) {
    // A "." or ".." component takes the separator after it away with it.
    if (part_ == Part::kDots) {
      EndDotComponent();
    } else {
      Append(b);
    }
    StartComponent();
  }

  // A final "." or ".." is resolved as if a separator followed it.
  void Finish() {
    if (part_ == Part::kDots) EndDotComponent();
  }

  void Byte(uint8_t b) {
    if (IsForbidden(b)) return Fail();
    if (b == '*' || b == '?') out_.wildcard = true;
    b = Upper(b);
    if (b == '.') return Dot();
    switch (part_) {
      case Part::kDots:
        return Fail();
      case Part::kStart:
      case Part::kName:
        part_ = Part::kName;
        if (nameBytes_ < 8) {
          ++nameBytes_;
          return Append(b);
        }
        // A ninth name byte begins the extension.
        Append('.');
        part_ = Part::kExtension;
        [[fallthrough]];
      case Part::kExtension:
        if (extensionBytes_ == 3) return;  // dropped
        ++extensionBytes_;
        return Append(b);
    }
  }

 private:
  enum class Part : uint8_t { kStart, kDots, kName, kExtension };

  void Dot() {
    switch (part_) {
      case Part::kStart:
        part_ = Part::kDots;
        dots_ = 1;
        return Append('.');
      case Part::kDots:
        if (dots_ == 2) return Fail();
        dots_ = 2;
        return Append('.');
      case Part::kName:
        part_ = Part::kExtension;
        return Append('.');
      case Part::kExtension:
        return Fail();
    }
  }

  // Removes "." with nothing else, ".." with the directory component before
  // it; the root (the separator after the drive) has nothing to climb to.
  void EndDotComponent() {
    out_.length = componentStart_;
    if (dots_ == 1) return;
    if (componentStart_ <= 3) return Fail();
    uint8_t at = static_cast<uint8_t>(componentStart_ - 2);
    while (at > 2 && !IsSeparator(static_cast<uint8_t>(out_.text[at]))) --at;
    out_.length = static_cast<uint8_t>(at + 1);
  }

  FullPath& out_;
  Part part_ = Part::kStart;
  uint8_t dots_ = 0;
  uint8_t nameBytes_ = 0;
  uint8_t extensionBytes_ = 0;
  uint8_t componentStart_ = 0;
};

// A path from the root as most paths are, taken in one pass: a backslash
// before each component, each a name of 1 to 8 bytes PlainByte holds and at
// most one dot with an extension of 1 to 3 such bytes. The full path is then
// the drive part already in out followed by the path upper-cased, as the
// byte-by-byte rules make it. Answers false, with out's fields as they were
// (its bytes past them aside), for any other path: the rules then take it
// from the start.
bool TakeSimplePath(FullPath& out, const uint8_t* path, uint16_t length) {
  if (length == 0 || path[0] != '\\' || length > FullPath::kMaxLength - out.length) return false;
  char* to = out.text + out.length;
  const uint8_t* const end = path + length;
  // Each round takes a separator and the component after it, the plain
  // bytes of its name and of its extension each in a loop of their own.
  char* separator = nullptr;
  for (;;) {
    separator = to;
    *to++ = '\\';
    ++path;
    uint8_t held = 0;
    const char* const name = to;
    while (path != end && (held = PlainByte(*path)) != 0) {
      *to++ = static_cast<char>(held);
      ++path;
    }
    if (static_cast<uint16_t>(to - name - 1) >= 8u) return false;  // 1 to 8 name bytes
    if (path != end && *path == '.') {
      *to++ = '.';
      ++path;
      const char* const extension = to;
      while (path != end && (held = PlainByte(*path)) != 0) {
        *to++ = static_cast<char>(held);
        ++path;
      }
      if (static_cast<uint16_t>(to - extension - 1) >= 3u) return false;  // 1 to 3 bytes
    }
    if (path == end) break;
    if (*path != '\\') return false;
  }
  *to = 0;
  out.length = static_cast<uint8_t>(to - out.text);
  out.lastComponent = static_cast<uint8_t>(separator + 1 - out.text);
  return true;
}

// Function 47h takes 1 for A:; anything but a letter names no drive.
uint8_t DriveNumber(uint8_t letter) {
  return letter >= 'A' && letter <= 'Z' ? static_cast<uint8_t>(letter - 'A' + 1) : 0xFF;
}

}  // namespace

FullPath MakeFullPath(const uint8_t* path, uint16_t length) {
  FullPath result;
  Builder builder(result);
  uint16_t at = 0;
  uint8_t drive = 0;
  if (length >= 2 && path[1] == ':') {
    drive = Upper(path[0]);
    at = 2;
  } else {
    drive = static_cast<uint8_t>('A' + platform::dos::GetCurrentDrive());
  }
  builder.Append(drive);
  builder.Append(':');

  if (TakeSimplePath(result, path + at, static_cast<uint16_t>(length - at))) return result;
  if (at == length || !IsSeparator(path[at])) {
    char directory[kDirectoryBufferBytes + 1] = {};
    if (platform::dos::GetCurrentDirectory(DriveNumber(drive), directory).carry) {
      result.error = ErrorNumber::kDeviceUnavailable;
      return result;
    }
    builder.Append('\\');
    for (uint16_t i = 0; i < kDirectoryBufferBytes && directory[i] != 0; ++i) {
      builder.Append(static_cast<uint8_t>(directory[i]));
    }
    if (result.text[result.length - 1] != '\\') builder.Append('\\');
  }

  builder.StartComponent();
  for (; at < length && !builder.Failed(); ++at) {
    if (IsSeparator(path[at])) {
      builder.Separator(path[at]);
    } else {
      builder.Byte(path[at]);
    }
  }
  if (!builder.Failed()) builder.Finish();
  if (builder.Failed()) return result;

  result.text[result.length] = 0;
  uint8_t last = result.length;
  while (last > 0 && !IsSeparator(static_cast<uint8_t>(result.text[last - 1]))) --last;
  result.lastComponent = last;
  return result;
}

namespace textfile {

FullPath RequireFullPath(const uint8_t* path, uint16_t length) {
  FullPath full = MakeFullPath(path, length);
  if (full.error != ErrorNumber::kNone) RaiseError(full.error);
  return full;
}

}  // namespace textfile
}  // namespace vorla
