#include "pass/pass.h"

#include <cstddef>

#include "console/console.h"
#include "frame/program_end.h"
#include "platform/tuning.h"
#include "runtime/error_trap.h"
#include "runtime/string_space.h"
#include "textfile/channels.h"
#include "textfile/closing.h"
#include "textfile/line_reader.h"
#include "textfile/line_writer.h"
#include "textfile/rename_delete.h"

namespace vorla {
namespace {

constexpr Channel kRouteChannel = 1;
constexpr Channel kNewChannel = 2;
constexpr int16_t kNoRecordLength = -1;
constexpr char kRoutePath[] = "\\zul\\system\\hroute.sys";
constexpr char kNewPath[] = "\\zul\\system\\hroute.new";
constexpr char kFirstDisplay[] = "DUPES: 0";
constexpr char kLabel[] = "DUPES:";

// The pass's values, alive from the pass's first step to the program's end.
// The count is 32 bits wide so that it never wraps for any file a disk can
// hold.
struct PassValues {
  uint32_t duplicateCount = 0;
  Text routePath;
  Text newPath;
  Text currentLine;
  Text lastKeptLine;
};

PassValues values;

template <size_t N>
Text KeptCopy(const char (&literal)[N]) {
  const Text copy =
      CopyBytes(reinterpret_cast<const uint8_t*>(literal), static_cast<uint16_t>(N - 1));
  KeepText(copy);
  return copy;
}

template <size_t N>
constexpr bool Printable(const char (&literal)[N]) {
  for (size_t i = 0; i + 1 < N; ++i) {
    if (static_cast<uint8_t>(literal[i]) < 0x20) return false;
  }
  return true;
}
static_assert(Printable(kFirstDisplay) && Printable(kLabel));

// The texts shown are printable literals: the console need not test them.
template <size_t N>
void Show(const char (&literal)[N]) {
  PrintPrintableText(reinterpret_cast<const uint8_t*>(literal), static_cast<uint16_t>(N - 1));
}

// The pass's error handler: close everything, then end quietly.
void HandleFailure() {
  CloseAllChannels();
  EndProgram();
}

// Writes the current line to the new file, then makes the last kept line a
// copy of it. The copy is made while the current line and the old copy are
// still held; the old copy is given back only once the new one exists.
void WriteAndKeepCurrentLine() {
  const Text copy = WriteLineKeepingCopy(kNewChannel, values.currentLine);
  FreeText(values.lastKeptLine);
  values.lastKeptLine = copy;
}

void ShowLabelAndCount() {
  SetCursor(12, 36);
  Show(kLabel);
  PrintCount(values.duplicateCount);
}

// Reads the route file to its end: each line that differs from the last kept
// line is written to the new file and kept, each one that equals it is
// counted and the count shown. The loop's calls are most of what a line
// costs. Never inlined into its one caller, where the hot loop's inlining of
// everything it calls would be lost.
[[gnu::noinline]] VORLA_HOT_LOOP void CopyWithoutRepeats() {
  // The end-of-file test and the read of each line in one call.
  Text line;
  while (ReadLineUnlessAtEnd(kRouteChannel, line)) {
    FreeText(values.currentLine);
    KeepText(line);
    values.currentLine = line;
    if (TextEqual(values.currentLine, values.lastKeptLine)) {
      ++values.duplicateCount;
      ShowLabelAndCount();
    } else {
      WriteAndKeepCurrentLine();
    }
  }
}

}  // namespace

void RunPass() {
  values = PassValues{};
  ArmErrorTrap(&HandleFailure);
  ClearScreen();
  values.duplicateCount = 0;
  values.routePath = KeptCopy(kRoutePath);
  values.newPath = KeptCopy(kNewPath);
  OpenFile("i", kRouteChannel, values.routePath, kNoRecordLength);
  OpenFile("o", kNewChannel, values.newPath, kNoRecordLength);
  FreeText(values.currentLine);
  FreeText(values.lastKeptLine);
  SetCursor(12, 36);
  Show(kFirstDisplay);
  CopyWithoutRepeats();
  CloseChannel(kRouteChannel);
  CloseChannel(kNewChannel);
  DeleteFiles(values.routePath);
  RenameFile(values.newPath, values.routePath);
  EndProgram();
}

}  // namespace vorla
