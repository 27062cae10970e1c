// The line reader on arbitrary file bytes, compared with the model of the
// line rules. The first byte chooses how much string space there is: every
// line is read exactly as the model reads it, or reading stops with 14 at a
// line too long for the room, never earlier than the room demands.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "platform/top_level.h"
#include "runtime/string_space.h"
#include "support/machine_rig.h"
#include "support/route_model.h"
#include "textfile/channels.h"
#include "textfile/line_reader.h"

namespace {

// What a record with its buffer and path and the path's own value take,
// with room to spare.
constexpr uint32_t kFixedCostBytes = 1200;
constexpr uint32_t kPieceBytes = 255;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static vorla_test::TempDir* dir = new vorla_test::TempDir;
  const uint16_t capacity = static_cast<uint16_t>(700 + data[0] * 240);
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  dir->Write("R.TXT", bytes);

  vorla_test::OperationBench bench(vorla_test::TestConfig(*dir));
  vorla::SetUpStringSpace(platform::GetDataSegment().freeStart, capacity);
  vorla::ResetChannelList();
  const vorla::Text path = bench.MakeText("\\r.txt");
  std::vector<std::string> lines;
  const auto raised = bench.Trap([&] {
    vorla::OpenFile("i", 1, path, -1);
    while (vorla::AtEndOfFile(1) == 0) {
      vorla::Text line = vorla::ReadLine(1);
      lines.push_back(vorla_test::TextBytes(line));
      vorla::FreeText(line);
    }
  });

  const std::vector<std::string> model = vorla_test::ModelLines(bytes);
  FUZZ_CHECK(lines.size() <= model.size(), "%zu lines, the model has %zu", lines.size(),
             model.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    FUZZ_CHECK(lines[i] == model[i], "line %zu differs (%zu bytes, model %zu)", i, lines[i].size(),
               model[i].size());
  }
  if (!raised) {
    FUZZ_CHECK(lines.size() == model.size(), "%zu lines, the model has %zu", lines.size(),
               model.size());
    return 0;
  }
  const uint16_t n = vorla::ToInt(*raised);
  FUZZ_CHECK(n == 14 || n == 7, "raised %u", n);
  if (n == 7) {
    FUZZ_CHECK(lines.empty(), "7 after reading");
    FUZZ_CHECK(capacity < kFixedCostBytes, "no room for a record in %u bytes", capacity);
    return 0;
  }
  FUZZ_CHECK(lines.size() < model.size(), "14 after the last line");
  // Collecting a line holds its text so far and the longer copy at once.
  const uint32_t need =
      2 * (uint32_t{static_cast<uint32_t>(model[lines.size()].size())} + 2 * kPieceBytes) +
      kFixedCostBytes;
  FUZZ_CHECK(need > capacity, "14 on a line of %zu bytes in %u bytes of string space",
             model[lines.size()].size(), capacity);
  return 0;
}
