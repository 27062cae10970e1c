// direct_dedup: vorla's job written directly in portable C, the yardstick
// for the program's own code: the same line rules, the same new file, the
// same display text on standard output and the same durable end, without
// the emulated PC, the 512-byte channel buffers or the string space.
//
//   direct_dedup IN NEW
//
// Reads IN in 1 MiB blocks, finds the line ends with memchr and compares
// each line with the last kept line with memcmp, in place. The kept lines,
// each followed by CR LF, go to NEW through a 1 MiB buffer. Standard output
// receives what vorla writes there when it is redirected: "DUPES: 0", then
// "DUPES:" and the count text for every dropped line, with CR LF before an
// item that would pass column 80. At the end NEW is synced and closed, IN
// deleted and NEW renamed to IN.
//
// Line rules: CR or CR LF ends a line; a lone LF is data, and so is a CR
// right after an LF; NUL bytes are dropped; Ctrl-Z ends the data; the end
// of the data ends the last line. A line longer than 32766 bytes ends the
// program with status 5, IN unchanged.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kBlockBytes = size_t{1} << 20;
constexpr size_t kLongestLine = 32766;
constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kLf = 0x0A;
constexpr unsigned char kCtrlZ = 0x1A;

// A partial line carried over from the last block goes right before the
// next one, so that every line lies in one piece.
unsigned char input[kLongestLine + 1 + kBlockBytes];
unsigned char* const blockStart = input + kLongestLine + 1;
// The last kept line, once the block it lay in is read over.
unsigned char keptCopy[kLongestLine];

[[noreturn]] void Fail(const char* what, const char* path, int status = 1) {
  std::fprintf(stderr, "direct_dedup: %s %s: %s\n", what, path,
               status == 1 ? std::strerror(errno) : "line too long");
  _exit(status);
}

bool WriteAll(int fd, const unsigned char* bytes, size_t count) {
  while (count > 0) {
    const ssize_t put = ::write(fd, bytes, count);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes += put;
    count -= static_cast<size_t>(put);
  }
  return true;
}

// Bytes gathered for one descriptor and written when the buffer fills.
template <size_t kBytes>
// All zero at first, so that its buffer takes no room in the executable.
struct Sink {
  int fd = 0;
  const char* name = nullptr;
  size_t used = 0;
  unsigned char bytes[kBytes] = {};

  void Flush() {
    if (!WriteAll(fd, bytes, used)) Fail("write", name);
    used = 0;
  }
  void Put(const unsigned char* from, size_t count) {
    if (count > kBytes - used) Flush();
    std::memcpy(bytes + used, from, count);
    used += count;
  }
};

Sink<kBlockBytes> newFile;
Sink<size_t{1} << 16> display;

// The display: items at the output column as vorla prints them when its
// standard output is redirected, the count as text counted up in place.
struct Display {
  int column = 1;
  unsigned char count[16] = {' ', '0', ' '};
  size_t countLength = 3;

  // An item of at most 16 bytes, from 16 readable bytes at text: stored as
  // one fixed 16-byte copy, whatever its length.
  void Item(const unsigned char* text, size_t length) {
    const int used = column - 1;
    if (used != 0 && 80 - used < static_cast<int>(length)) {
      static const unsigned char kNewLine[16] = {kCr, kLf};
      Put16(kNewLine, 2);
      column = 1;
    }
    Put16(text, length);
    column = static_cast<size_t>(column) + length < 0xFF ? column + static_cast<int>(length) : 0xFF;
  }

  static void Put16(const unsigned char* text, size_t length) {
    if (display.used + 16 > sizeof display.bytes) display.Flush();
    std::memcpy(display.bytes + display.used, text, 16);
    display.used += length;
  }

  void CountOneMore() {
    size_t at = countLength - 2;  // the last digit
    while (at > 0 && count[at] == '9') count[at--] = '0';
    if (at > 0) {
      ++count[at];
    } else {
      count[1] = '1';
      count[countLength - 1] = '0';
      count[countLength] = ' ';
      ++countLength;
    }
  }

  void Dropped() {
    static const unsigned char kLabel[16] = {'D', 'U', 'P', 'E', 'S', ':'};
    CountOneMore();
    Item(kLabel, 6);
    Item(count, countLength);
  }
};

Display screen;
const unsigned char* kept = nullptr;  // the empty line at first
size_t keptLength = 0;

void Take(const unsigned char* line, size_t length) {
  if (length == keptLength && std::memcmp(line, kept, length) == 0) {
    screen.Dropped();
    return;
  }
  static const unsigned char kLineEnd[2] = {kCr, kLf};
  if (length + 2 > kBlockBytes - newFile.used) newFile.Flush();
  std::memcpy(newFile.bytes + newFile.used, line, length);
  std::memcpy(newFile.bytes + newFile.used + length, kLineEnd, 2);
  newFile.used += length + 2;
  kept = line;
  keptLength = length;
}

// Where the reader stands between two blocks.
struct Reader {
  unsigned char* lineStart = blockStart;  // of the line being read
  size_t lineLength = 0;                  // its bytes so far, NULs dropped
  bool inLine = false;                    // a byte of it has been seen
  bool afterLf = false;                   // the last byte seen was a data LF
  bool skipLf = false;                    // a CR ended the last line
};

// Byte by byte, for a block that holds NUL bytes (or follows one): the
// line's bytes are moved down over the NULs, so that it stays in one piece.
unsigned char* TakeSlowly(Reader& r, unsigned char* at, unsigned char* end) {
  for (; at < end; ++at) {
    const unsigned char b = *at;
    if (r.skipLf) {
      r.skipLf = false;
      if (b == kLf) continue;
    }
    if (!r.inLine) {
      r.lineStart = at;
      r.lineLength = 0;
      r.inLine = true;
    }
    if (b == kCr && !r.afterLf) {
      Take(r.lineStart, r.lineLength);
      r.inLine = false;
      r.skipLf = true;
      continue;
    }
    r.afterLf = b == kLf;
    if (b == 0) continue;
    if (r.lineLength == kLongestLine) Fail("read", "IN", 5);
    r.lineStart[r.lineLength++] = b;
  }
  return end;
}

// A block without NUL bytes: from one CR to the next with memchr.
void TakeBlock(Reader& r, unsigned char* at, unsigned char* end) {
  if (at == end) return;
  if (std::memchr(at, 0, static_cast<size_t>(end - at)) != nullptr ||
      (r.inLine && (r.afterLf != (r.lineLength > 0 && r.lineStart[r.lineLength - 1] == kLf) ||
                    r.lineStart + r.lineLength != at))) {
    TakeSlowly(r, at, end);
    return;
  }
  if (r.skipLf && at < end) {
    r.skipLf = false;
    if (*at == kLf) ++at;
  }
  unsigned char* start = r.inLine ? r.lineStart : at;
  unsigned char* from = at;
  for (;;) {
    unsigned char* cr =
        static_cast<unsigned char*>(std::memchr(from, kCr, static_cast<size_t>(end - from)));
    if (cr == nullptr) break;
    if (cr > start && cr[-1] == kLf) {
      // A CR right after a data LF is data.
      from = cr + 1;
      continue;
    }
    if (static_cast<size_t>(cr - start) > kLongestLine) Fail("read", "IN", 5);
    Take(start, static_cast<size_t>(cr - start));
    from = cr + 1;
    if (from == end) {
      r.inLine = false;
      r.skipLf = true;
      r.afterLf = false;
      return;
    }
    if (*from == kLf) ++from;
    start = from;
  }
  r.inLine = start < end;
  r.lineStart = start;
  r.lineLength = static_cast<size_t>(end - start);
  r.afterLf = r.lineLength > 0 && end[-1] == kLf;
  if (r.lineLength > kLongestLine) Fail("read", "IN", 5);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: direct_dedup IN NEW\n");
    return 2;
  }
  const char* in = argv[1];
  const char* out = argv[2];
  const int from = ::open(in, O_RDONLY);
  if (from < 0) Fail("open", in);
  newFile.fd = ::open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  newFile.name = out;
  if (newFile.fd < 0) Fail("create", out);
  display.fd = 1;
  display.name = "standard output";
  static const unsigned char kFirst[16] = {'D', 'U', 'P', 'E', 'S', ':', ' ', '0'};
  screen.Item(kFirst, 8);

  Reader r;
  bool ended = false;
  while (!ended) {
    // The partial line moves down before the block; the last kept line, if
    // it lies in what the read replaces, is copied aside.
    if (kept >= input && kept < input + sizeof input) {
      std::memcpy(keptCopy, kept, keptLength);
      kept = keptCopy;
    }
    if (r.inLine) {
      unsigned char* to = blockStart - r.lineLength;
      std::memmove(to, r.lineStart, r.lineLength);
      r.lineStart = to;
    }
    ssize_t got = ::read(from, blockStart, kBlockBytes);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) Fail("read", in);
    unsigned char* end = blockStart + got;
    if (const void* z = std::memchr(blockStart, kCtrlZ, static_cast<size_t>(got))) {
      end = static_cast<unsigned char*>(const_cast<void*>(z));
      ended = true;
    }
    if (got == 0) ended = true;
    TakeBlock(r, blockStart, end);
  }
  if (r.inLine) Take(r.lineStart, r.lineLength);

  newFile.Flush();
  display.Flush();
  if (::fsync(newFile.fd) != 0) Fail("fsync", out);
  if (::close(newFile.fd) != 0) Fail("close", out);
  ::close(from);
  if (::unlink(in) != 0) Fail("delete", in);
  if (::rename(out, in) != 0) Fail("rename", out);
  return 0;
}
