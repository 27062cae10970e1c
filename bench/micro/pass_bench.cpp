// The whole program in-process on an 8 MB route file with half its lines
// repeated: the pass with its start and end, without a process start. The
// place to profile from.
#include <benchmark/benchmark.h>

#include "micro/bench_machine.h"
#include "platform/pc/machine/machine.h"

namespace {

void BM_WholeRun(benchmark::State& state, vorla_bench::Output output) {
  vorla_test::TempDir drive;
  const std::string text = vorla_bench::RouteText(8 << 20, 50, false);
  for (auto _ : state) {
    state.PauseTiming();
    drive.Write("zul/system/hroute.sys", text);
    {
      vorla_bench::BenchMachine bench(drive, output);
      state.ResumeTiming();
      const int exitCode = pc::Run(bench.Machine());
      state.PauseTiming();
      if (exitCode != 0) state.SkipWithError("the program failed");
    }
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

BENCHMARK_CAPTURE(BM_WholeRun, redirected, vorla_bench::Output::kRedirected)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WholeRun, screen, vorla_bench::Output::kScreen)->Unit(benchmark::kMillisecond);

}  // namespace
