// The line reader: lines per second and MB/s through ReadLine, the way the
// pass reads the route file (AtEndOfFile, ReadLine, the line given back).
#include <benchmark/benchmark.h>

#include "micro/bench_machine.h"
#include "runtime/string_space.h"
#include "textfile/channels.h"
#include "textfile/closing.h"
#include "textfile/line_reader.h"

namespace {

void BM_ReadLine(benchmark::State& state, bool longLines) {
  vorla_test::TempDir drive;
  const std::string text = vorla_bench::RouteText(8 << 20, 50, longLines);
  drive.Write("route.txt", text);
  vorla_bench::BenchMachine bench(drive, vorla_bench::Output::kRedirected);
  const vorla::Text path = bench.MakeText("\\route.txt");
  int64_t lines = 0;
  for (auto _ : state) {
    const bool completed = bench.Run([&] {
      vorla::OpenFile("i", 1, path, -1);
      while (vorla::AtEndOfFile(1) == 0) {
        vorla::Text line = vorla::ReadLine(1);
        benchmark::DoNotOptimize(vorla::TextLength(line));
        vorla::FreeText(line);
        ++lines;
      }
      vorla::CloseChannel(1);
    });
    if (!completed) state.SkipWithError("the reader raised an error");
    bench.Machine().calls.Clear();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  state.counters["lines"] =
      benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(BM_ReadLine, short, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadLine, long, true)->Unit(benchmark::kMillisecond);

}  // namespace
