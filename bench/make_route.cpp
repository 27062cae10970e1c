// make_route: writes a route file for the benchmarks, the same bytes for the
// same arguments on every machine.
//
//   make_route --size 100M --dupes 50 [--lines short|long] [--seed N] OUT
//
// Every line ends with CR LF. Short lines are 20 to 80 bytes, long lines 10
// to 14.5 KB, terminators included: the longest the program takes is about
// 15000 bytes, as reading a line holds four values of its length in the
// 61418-byte string space (the last kept line, the old current line, the
// line so far and its extended copy). --dupes is the percentage of lines that
// repeat the line before them, and so are dropped by a de-duplication; every
// other line differs from the one before it. The first line is never empty
// and no line holds CR, LF, NUL or Ctrl-Z, so the program's line rules and
// `uniq` agree on the result. The file is cut before the first line that
// would pass --size.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// splitmix64: small, fast and the same everywhere.
struct Random {
  uint64_t state = 0;
  uint64_t Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint32_t Below(uint32_t bound) { return static_cast<uint32_t>(Next() % bound); }
};

// Route-file-like text: upper case, digits and a little punctuation.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ;:,.-/_=+#ABCDEFGHIKLMNOPRS";
static_assert(sizeof(kAlphabet) - 1 == 64);

struct Options {
  uint64_t sizeBytes = 0;
  uint32_t dupesPercent = 0;
  bool longLines = false;
  uint64_t seed = 1;
  std::string out;
};

bool ParseSize(const char* text, uint64_t& size) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (errno != 0 || end == text) return false;
  uint64_t unit = 1;
  if (*end == 'K' || *end == 'k') unit = 1ull << 10;
  if (*end == 'M' || *end == 'm') unit = 1ull << 20;
  if (*end == 'G' || *end == 'g') unit = 1ull << 30;
  if (unit != 1) ++end;
  if (*end != 0) return false;
  size = value * unit;
  return true;
}

[[noreturn]] void Usage(const char* why) {
  std::fprintf(stderr,
               "make_route: %s\nusage: make_route --size N[K|M|G] --dupes PERCENT "
               "[--lines short|long] [--seed N] OUT\n",
               why);
  std::exit(2);
}

Options Parse(int argc, char** argv) {
  Options options;
  bool sized = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--size" && hasValue) {
      if (!ParseSize(argv[++i], options.sizeBytes)) Usage("bad --size");
      sized = true;
    } else if (arg == "--dupes" && hasValue) {
      options.dupesPercent = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
      if (options.dupesPercent > 99) Usage("--dupes takes 0 to 99");
    } else if (arg == "--lines" && hasValue) {
      const std::string kind = argv[++i];
      if (kind != "short" && kind != "long") Usage("--lines takes short or long");
      options.longLines = kind == "long";
    } else if (arg == "--seed" && hasValue) {
      options.seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (!arg.empty() && arg[0] != '-' && options.out.empty()) {
      options.out = arg;
    } else {
      Usage(("unknown argument " + arg).c_str());
    }
  }
  if (!sized) Usage("--size is needed");
  if (options.out.empty()) Usage("OUT is needed");
  return options;
}

// A new line's bytes, CR LF included, different from previous.
void MakeLine(Random& random, bool longLines, const std::string& previous, std::string& line) {
  const uint32_t total = longLines ? 10240 + random.Below(4608 + 1) : 20 + random.Below(61);
  const uint32_t text = total - 2;
  line.resize(total);
  for (uint32_t i = 0; i < text;) {
    uint64_t bits = random.Next();
    for (int k = 0; k < 10 && i < text; ++k, ++i, bits >>= 6) line[i] = kAlphabet[bits & 63];
  }
  line[text] = '\r';
  line[text + 1] = '\n';
  if (line == previous) line[0] = line[0] == 'A' ? 'B' : 'A';
}

bool WriteAll(int fd, const char* data, size_t count) {
  while (count > 0) {
    const ssize_t written = ::write(fd, data, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    count -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = Parse(argc, argv);
  const int fd = ::open(options.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    std::fprintf(stderr, "make_route: %s: %s\n", options.out.c_str(), std::strerror(errno));
    return 1;
  }
  Random random{options.seed * 0x2545F4914F6CDD1Dull + uint64_t{options.dupesPercent} * 131 +
                (options.longLines ? 7 : 0)};
  std::string chunk;
  constexpr size_t kChunkBytes = 1 << 20;
  chunk.reserve(kChunkBytes + (size_t{32} << 10));
  std::string line;
  std::string previous;
  uint64_t written = 0;
  uint64_t lines = 0;
  uint64_t repeats = 0;
  for (;;) {
    const bool repeat = !previous.empty() && random.Below(100) < options.dupesPercent;
    if (repeat) {
      line = previous;
    } else {
      MakeLine(random, options.longLines, previous, line);
    }
    if (written + chunk.size() + line.size() > options.sizeBytes) break;
    chunk += line;
    ++lines;
    if (repeat) ++repeats;
    previous.swap(line);
    if (chunk.size() >= kChunkBytes) {
      if (!WriteAll(fd, chunk.data(), chunk.size())) break;
      written += chunk.size();
      chunk.clear();
    }
  }
  const bool ok = WriteAll(fd, chunk.data(), chunk.size()) && ::close(fd) == 0;
  written += chunk.size();
  if (!ok) {
    std::fprintf(stderr, "make_route: %s: %s\n", options.out.c_str(), std::strerror(errno));
    return 1;
  }
  std::printf("%llu bytes %llu lines %llu repeated\n", static_cast<unsigned long long>(written),
              static_cast<unsigned long long>(lines), static_cast<unsigned long long>(repeats));
  return 0;
}
