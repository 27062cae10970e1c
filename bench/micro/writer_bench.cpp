// The line writer: WriteLine into a channel opened for output, closing
// included (its write-out and the host sync, cheap on a memory drive).
#include <benchmark/benchmark.h>

#include "micro/bench_machine.h"
#include "runtime/string_space.h"
#include "textfile/channels.h"
#include "textfile/closing.h"
#include "textfile/line_writer.h"

namespace {

void BM_WriteLine(benchmark::State& state) {
  vorla_test::TempDir drive;
  vorla_bench::BenchMachine bench(drive, vorla_bench::Output::kRedirected);
  const vorla::Text path = bench.MakeText("\\out.txt");
  const auto lineBytes = static_cast<size_t>(state.range(0));
  const vorla::Text line = bench.MakeText(std::string(lineBytes, 'R'));
  constexpr int kLines = 100000;
  for (auto _ : state) {
    const bool completed = bench.Run([&] {
      vorla::OpenFile("o", 2, path, -1);
      for (int i = 0; i < kLines; ++i) vorla::WriteLine(2, line);
      vorla::CloseChannel(2);
    });
    if (!completed) state.SkipWithError("the writer raised an error");
    bench.Machine().calls.Clear();
  }
  state.SetBytesProcessed(state.iterations() * kLines * static_cast<int64_t>(lineBytes + 2));
  state.SetItemsProcessed(state.iterations() * kLines);
}

BENCHMARK(BM_WriteLine)->Arg(48)->Arg(4096)->Unit(benchmark::kMillisecond);

}  // namespace
