// The route files the fault sweep runs: each makes the program take a
// different road through its DOS calls.
#pragma once

#include <string>
#include <vector>

#include "system/fault_sweep.h"

namespace vorla_test::system {

inline std::string DistinctLines(int count, int width, const std::string& stem) {
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    std::string line = stem + std::to_string(i);
    line.resize(static_cast<size_t>(width), '.');
    bytes += line + "\r\n";
  }
  return bytes;
}

// Three lines, one dropped: the smallest run with every step.
inline SweepFixture Tiny() {
  return {"tiny", "alpha\r\nalpha\r\nbeta\r\n"};
}

// More than 512 bytes of output: the new file's buffer is written out
// inside WriteLine twice, and the rest when it is closed.
inline SweepFixture LongOutput() {
  std::string route = DistinctLines(20, 40, "first ");
  route += "first 19" + std::string(32, '.') + "\r\n";  // a duplicate
  route += DistinctLines(12, 40, "second ");
  return {"long-output", route};
}

// A CR as the last byte of the first 512-byte block and its LF as the first
// byte of the second.
inline SweepFixture CrLfAcrossBlocks() {
  std::string route(511, 'a');
  route += "\r\n";
  route += "b\r\nb\r\nc";
  return {"crlf-across-blocks", route};
}

// A line too long for the string space: the clean run ends with 14 and the
// error handler closes the channels.
inline SweepFixture LineTooLong() {
  std::string route = "first\r\nfirst\r\n";
  route += std::string(40000, 'x') + "\r\n";
  route += "last\r\n";
  return {"line-too-long", route};
}

// Many duplicates, empty lines at the start and a last line without its
// terminator.
inline SweepFixture ManyDuplicates() {
  std::string route = "\r\n\r\n";
  for (int group = 0; group < 12; ++group) {
    for (int k = 0; k <= group % 5; ++k) route += "group " + std::to_string(group) + "\r\n";
  }
  route += "end";
  return {"many-duplicates", route};
}

// The long output under DOS 2.11, which has no extended error to ask.
inline SweepFixture LongOutputDos2() {
  SweepFixture fixture = LongOutput();
  fixture.name = "long-output-dos2";
  fixture.dosMajor = 2;
  fixture.dosMinor = 11;
  return fixture;
}

// A new file left by an earlier failed run, longer than the result: it is
// opened as it is and cut to nothing at the first write-out.
inline SweepFixture StaleNewFile() {
  SweepFixture fixture = LongOutput();
  fixture.name = "stale-new-file";
  fixture.staleNewFile = std::string(3000, '#');
  return fixture;
}

inline std::vector<SweepFixture> SweepFixtures() {
  return {Tiny(),           LongOutput(),     CrLfAcrossBlocks(), LineTooLong(),
          ManyDuplicates(), LongOutputDos2(), StaleNewFile()};
}

}  // namespace vorla_test::system
