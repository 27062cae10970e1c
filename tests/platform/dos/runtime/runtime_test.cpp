// The DOS backend's library routines (src/platform/dos/runtime.cpp) as the
// 16-bit program runs them: RUNTIME.COM answers 0, or the number of the
// first check that failed, as its exit code. doscount runs it.
#include <cstddef>
#include <cstdint>

extern "C" {
void* memcpy(void* target, const void* source, size_t count);
void* memmove(void* target, const void* source, size_t count);
void* memset(void* target, int value, size_t count);
int memcmp(const void* a, const void* b, size_t count);
void* memchr(const void* bytes, int value, size_t count);
}

namespace {

// Called through pointers the compiler cannot see through, so that each
// check runs the routine itself rather than the compiler's own expansion.
void* (*volatile copy)(void*, const void*, size_t) = memcpy;
void* (*volatile move)(void*, const void*, size_t) = memmove;
void* (*volatile fill)(void*, int, size_t) = memset;
int (*volatile compare)(const void*, const void*, size_t) = memcmp;
void* (*volatile find)(const void*, int, size_t) = memchr;

uint8_t bytes[16];

void Reset() {
  for (uint8_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<uint8_t>('a' + i);
}

bool Holds(const char* expected) {
  for (uint8_t i = 0; i < sizeof bytes; ++i) {
    if (bytes[i] != static_cast<uint8_t>(expected[i])) return false;
  }
  return true;
}

struct FindCase {
  const char* text;
  size_t count;
  int value;
  int at;  // -1: not found
};

// The first match, the last byte, a byte past the count, a count of 0, NUL,
// a value above 255 (only its low byte counts) and a byte above 7Fh.
constexpr FindCase kFindCases[] = {
    {"abcabc", 6, 'a', 0},   {"abcabc", 6, 'c', 2},  {"abcdef", 6, 'f', 5},
    {"abcdef", 5, 'f', -1},  {"abcdef", 0, 'a', -1}, {"ab\0cd", 5, 0, 2},
    {"abcdef", 6, 0x163, 2}, {"ab\xE9", 3, 0xE9, 2}, {"ab\xE9", 3, -23, 2},
};

// memmove and memcpy against a byte-by-byte copy through a second buffer:
// every count up to 13 (dwords and each leftover), from every source offset
// to every target offset within 8 of it, overlapping both ways. Answers
// whether every case matched.
bool CopiesLikeBytes() {
  uint8_t area[32];
  uint8_t expected[32];
  for (uint8_t count = 0; count <= 13; ++count) {
    for (uint8_t from = 0; from <= 8; ++from) {
      for (uint8_t to = 0; to <= 16; ++to) {
        for (uint8_t i = 0; i < sizeof area; ++i) {
          area[i] = expected[i] = static_cast<uint8_t>(i + 1);
        }
        uint8_t saved[16];
        for (uint8_t i = 0; i < count; ++i) saved[i] = area[from + i];
        for (uint8_t i = 0; i < count; ++i) expected[to + i] = saved[i];
        const bool apart = to + count <= from || from + count <= to;
        void* (*routine)(void*, const void*, size_t) = apart && (to & 1) != 0 ? copy : move;
        if (routine(area + to, area + from, count) != area + to) return false;
        for (uint8_t i = 0; i < sizeof area; ++i) {
          if (area[i] != expected[i]) return false;
        }
      }
    }
  }
  return true;
}

}  // namespace

extern "C" [[gnu::regparm(3)]] uint8_t ComMain() {
  uint8_t check = 1;
  for (const FindCase& c : kFindCases) {
    const void* found = find(c.text, c.value, c.count);
    if (found != (c.at < 0 ? nullptr : c.text + c.at)) return check;
    ++check;
  }
  if (compare("abc", "abc", 3) != 0 || compare("abc", "abd", 3) >= 0 ||
      compare("abd", "abc", 3) <= 0 || compare("\x80", "\x7F", 1) <= 0 ||
      compare("abc", "xyz", 0) != 0) {
    return check;
  }
  ++check;
  Reset();
  if (move(bytes + 2, bytes, 6) != bytes + 2 || !Holds("ababcdefijklmnop")) return check;
  ++check;
  Reset();
  if (move(bytes, bytes + 2, 6) != bytes || !Holds("cdefghghijklmnop")) return check;
  ++check;
  Reset();
  if (copy(bytes + 8, "XYZ", 3) != bytes + 8 || !Holds("abcdefghXYZlmnop")) return check;
  ++check;
  if (!CopiesLikeBytes()) return check;
  ++check;
  Reset();
  if (fill(bytes + 1, 0x2D, 4) != bytes + 1 || !Holds("a----fghijklmnop")) return check;
  return 0;
}
