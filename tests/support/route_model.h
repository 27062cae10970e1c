// An independent model of what the program does to a route file, written
// from the line rules and the pass alone: the differential test compares the
// real program with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorla_test {

// The lines a disk file holds by the system's line rules: CR or CR LF ends a
// line, a lone LF is data (and so is a CR right after LFs), NUL bytes vanish,
// the first Ctrl-Z ends the data, a last line needs no terminator.
inline std::vector<std::string> ModelLines(const std::string& bytes) {
  std::vector<std::string> lines;
  const size_t end = bytes.find('\x1a');
  const std::string data = bytes.substr(0, end);
  std::string line;
  bool inLine = false;
  bool afterLf = false;
  for (size_t i = 0; i < data.size(); ++i) {
    const char c = data[i];
    inLine = true;
    if (c == '\0') {
      afterLf = false;
    } else if (c == '\n') {
      line += c;
      afterLf = true;
    } else if (c == '\r' && !afterLf) {
      if (i + 1 < data.size() && data[i + 1] == '\n') ++i;
      lines.push_back(line);
      line.clear();
      inLine = false;
    } else {
      line += c;
      afterLf = false;
    }
  }
  if (inLine) lines.push_back(line);
  return lines;
}

struct ModelResult {
  std::string newFile;  // each kept line followed by CR LF
  uint64_t dropped = 0;
};

// Keeps each line that differs from the last kept one (which starts empty).
inline ModelResult ModelPass(const std::string& bytes) {
  ModelResult result;
  std::string last;
  for (const std::string& line : ModelLines(bytes)) {
    if (line == last) {
      ++result.dropped;
    } else {
      result.newFile += line + "\r\n";
      last = line;
    }
  }
  return result;
}

// What a redirected standard output receives: "DUPES: 0", then "DUPES:"
// and the count for every dropped line, with CR LF before an item that would
// pass column 80.
inline std::string ModelRedirectedOutput(uint64_t dropped) {
  std::string out;
  unsigned column = 1;
  auto item = [&](const std::string& text) {
    if (column > 1 && 80 - (column - 1) < text.size()) {
      out += "\r\n";
      column = 1;
    }
    out += text;
    column += static_cast<unsigned>(text.size());
  };
  item("DUPES: 0");
  for (uint64_t n = 1; n <= dropped; ++n) {
    item("DUPES:");
    item(" " + std::to_string(n) + " ");
  }
  return out;
}

}  // namespace vorla_test
