// Throughput of a parameter study: cases per second on one and on two
// threads.  The cases are converging variants of the default die, so each
// costs a full solver run; wall-clock time, since the work is on the workers.
#include <benchmark/benchmark.h>

#include "Sweep.h"

namespace {

using namespace tarnivel;
using namespace tarnivel::batch;

void BM_StudyCases(benchmark::State& bench) {
  constexpr int kCases = 96;
  const SweepPlan plan(FieldTexts::Defaults(), {SweepAxis{FindParameter("TaperGamma"), 0.0, 0.3, kCases}});
  SweepSettings settings;
  settings.threads = static_cast<int>(bench.range(0));
  std::size_t converged = 0;
  settings.onRow = [&](std::size_t, const CaseResult& result) {
    converged += result.outcome == CaseResult::Outcome::Converged;
    return true;
  };
  for (auto _ : bench) {
    converged = 0;
    const SweepSummary summary = RunSweep(plan, settings);
    benchmark::DoNotOptimize(summary.rows);
  }
  if (converged != kCases) bench.SkipWithError("not every case converged");
  bench.counters["cases_per_s"] =
      benchmark::Counter(static_cast<double>(kCases), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_StudyCases)->ArgName("threads")->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
