// The display of the count, as the pass shows it for every dropped line:
// the cursor placed, the label and the number text, on the screen and on a
// redirected standard output.
#include <benchmark/benchmark.h>

#include "console/console.h"
#include "micro/bench_machine.h"

namespace {

constexpr uint8_t kLabel[] = {'D', 'U', 'P', 'E', 'S', ':'};

void BM_ShowCount(benchmark::State& state, vorla_bench::Output output) {
  vorla_test::TempDir drive;
  vorla_bench::BenchMachine bench(drive, output);
  bench.Run([] {
    vorla::StartConsole();
    vorla::ClearScreen();
  });
  uint32_t count = 0;
  constexpr int kShows = 10000;
  for (auto _ : state) {
    const bool completed = bench.Run([&] {
      for (int i = 0; i < kShows; ++i) {
        vorla::SetCursor(12, 36);
        vorla::PrintText(kLabel, sizeof kLabel);
        vorla::PrintCount(++count);
      }
    });
    if (!completed) state.SkipWithError("the console raised an error");
    bench.Machine().calls.Clear();
  }
  state.SetItemsProcessed(state.iterations() * kShows);
}

BENCHMARK_CAPTURE(BM_ShowCount, screen, vorla_bench::Output::kScreen);
BENCHMARK_CAPTURE(BM_ShowCount, redirected, vorla_bench::Output::kRedirected);

}  // namespace
