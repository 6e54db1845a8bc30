// Throughput of a parameter study: the 400 cases of --sweep Qin=20:46:400 on
// the default die, on one and on two threads.  Wall-clock time, since the work
// is on the workers; cases_per_s is the figure the study is judged by.  The
// CPU variant counts the CPU time of the whole process: with no contention it
// stays the same per case whatever the thread count, also on a busy machine
// where the wall-clock speed-up cannot show.
#include <benchmark/benchmark.h>

#include "bench/BenchCases.h"
#include "study/CsvText.h"
#include "study/Study.h"
#include "study/StudyCsv.h"
#include "study/StudyPlan.h"

namespace {

using namespace tarnivel;

void RunStudy(benchmark::State& bench) {
  const SweepPlan plan(FieldTexts::Defaults(), {SweepAxis{FindParameter(bench::kStudyParameter), bench::kStudyFrom,
                                                          bench::kStudyTo, bench::kStudyCases}});
  StudySettings settings;
  settings.threads = static_cast<int>(bench.range(0));
  std::size_t converged = 0;
  settings.onRow = [&](std::size_t, const CaseResult& result) {
    converged += result.outcome == Outcome::Converged;
    return true;
  };
  for (auto _ : bench) {
    converged = 0;
    const StudySummary summary = RunSweep(plan, settings);
    benchmark::DoNotOptimize(summary.rows);
  }
  if (converged != plan.caseCount()) bench.SkipWithError("not every case converged");
  bench.counters["cases_per_s"] =
      benchmark::Counter(static_cast<double>(plan.caseCount()), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Study(benchmark::State& bench) { RunStudy(bench); }
BENCHMARK(BM_Study)->ArgName("threads")->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_StudyProcessCpu(benchmark::State& bench) { RunStudy(bench); }
BENCHMARK(BM_StudyProcessCpu)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
