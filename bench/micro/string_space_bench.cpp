// The string space under the pass's churn: a new current line every step, a
// copy kept for every other one, the old values given back, with channel
// records at the top, so that the space fills and is compacted over and
// over.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "micro/bench_machine.h"
#include "runtime/string_space.h"

namespace {

void BM_StringSpaceChurn(benchmark::State& state) {
  vorla_test::TempDir drive;
  vorla_bench::BenchMachine bench(drive, vorla_bench::Output::kRedirected);
  const auto longest = static_cast<uint16_t>(state.range(0));
  std::vector<uint8_t> bytes(longest, 'L');
  // Two channel records with their 512-byte buffers, as the pass has open.
  void* records[2] = {vorla::NewRecordBlock(600), vorla::NewRecordBlock(600)};
  uint64_t seed = 7;
  int64_t steps = 0;
  for (auto _ : state) {
    const bool completed = bench.Run([&] {
      vorla::Text current;
      vorla::Text kept;
      for (int i = 0; i < 10000; ++i) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        const auto length = static_cast<uint16_t>(1 + (seed >> 33) % longest);
        const vorla::Text line = vorla::CopyBytes(bytes.data(), length);
        vorla::FreeText(current);
        vorla::KeepText(line);
        current = line;
        if ((seed >> 20) & 1) {
          const vorla::Text copy = vorla::CopyText(current);
          vorla::KeepText(copy);
          vorla::FreeText(kept);
          kept = copy;
        }
      }
      vorla::FreeText(current);
      vorla::FreeText(kept);
    });
    if (!completed) state.SkipWithError("the string space raised an error");
    steps += 10000;
  }
  for (void* record : records) vorla::FreeRecordBlock(record);
  state.SetItemsProcessed(steps);
}

BENCHMARK(BM_StringSpaceChurn)->Arg(80)->Arg(20000);

}  // namespace
