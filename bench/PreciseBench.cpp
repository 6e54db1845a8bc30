// Precise mode against the shooting iteration, on dies where both converge:
// the CPU time of a whole precise run (which starts with the shooting
// iteration and then polishes its profile with Newton's method) relative to
// the shooting run alone.  Target: at most about 1.5.
#include <benchmark/benchmark.h>

#include <array>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "solver/FieldTexts.h"
#include "solver/PreciseSolver.h"
#include "solver/RunSolver.h"

namespace {

using namespace tarnivel;

struct BenchDie {
  const char* name;
  std::vector<std::pair<const char*, const char*>> changes;
};

const std::array<BenchDie, 5> kDies{{
    {"default", {}},
    {"Qin=300", {{"Qin", "300"}}},
    {"Qin=3000", {{"Qin", "3000"}}},
    {"TaperGamma=0.5", {{"TaperGamma", "0.5"}}},
    {"H2=0.025,L2=4", {{"H2", "0.025"}, {"L2", "4"}}},
}};

DieInput InputOf(const BenchDie& die) {
  FieldTexts texts = FieldTexts::Defaults();
  for (const auto& [name, text] : die.changes) texts.parameters[FindParameter(name)] = text;
  ModelState state;
  ReadDieInput(state.input, texts);
  return state.input;
}

double CpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// Each iteration runs both modes on a fresh state; the counter is the ratio
// of their accumulated CPU times.
void BM_PreciseOverShooting(benchmark::State& bench) {
  const BenchDie& die = kDies[bench.range(0)];
  const DieInput input = InputOf(die);
  double shooting = 0.0;
  double precise = 0.0;
  for (auto _ : bench) {
    ModelState a;
    a.input = input;
    const double t0 = CpuSeconds();
    const SolverOutcome shot = RunSolver(a);
    const double t1 = CpuSeconds();
    ModelState b;
    b.input = input;
    const PreciseOutcome solved = RunPreciseSolver(b);
    const double t2 = CpuSeconds();
    if (!shot.converged() || !solved.converged()) {
      bench.SkipWithError("a mode did not converge on this die");
      break;
    }
    shooting += t1 - t0;
    precise += t2 - t1;
    benchmark::DoNotOptimize(b.Uniformity);
  }
  bench.SetLabel(die.name);
  bench.counters["shooting_ms"] = benchmark::Counter(1e3 * shooting, benchmark::Counter::kAvgIterations);
  bench.counters["precise_ms"] = benchmark::Counter(1e3 * precise, benchmark::Counter::kAvgIterations);
  bench.counters["precise/shooting"] = shooting > 0.0 ? precise / shooting : 0.0;
}
BENCHMARK(BM_PreciseOverShooting)->DenseRange(0, static_cast<int>(kDies.size()) - 1)->Unit(benchmark::kMillisecond);

void BM_RunPreciseSolver(benchmark::State& bench) {
  const DieInput input = InputOf(kDies[0]);
  for (auto _ : bench) {
    ModelState state;
    state.input = input;
    benchmark::DoNotOptimize(RunPreciseSolver(state).newtonSteps);
  }
}
BENCHMARK(BM_RunPreciseSolver)->Unit(benchmark::kMicrosecond);

}  // namespace
