// The lip's settings for 26 bolts on the default die against one precise
// solve of the same die (its lip at rest): the CPU time of --set-lip's
// work in precise solves.  Goal: at most 30.
#include <benchmark/benchmark.h>

#include <ctime>

#include "optimise/LipSettings.h"
#include "solver/FieldTexts.h"
#include "solver/PreciseSolver.h"

namespace tarnivel {
namespace {

double CpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// 26 bolts at 1.27 + k 2.54 cm, travel +-60 um, a beam of l = 2 cm.
Lip BenchLip() {
  Lip lip;
  lip.fileName = "lip.toml";
  lip.evenlySpaced = true;
  lip.firstCm = 1.27;
  lip.pitchCm = 2.54;
  lip.travelMinUm = -60.0;
  lip.travelMaxUm = 60.0;
  lip.lengthCm = 2.0;
  return lip;
}

void BM_LipSettingsOverPreciseSolve(benchmark::State& bench) {
  ModelState base;
  ReadDieInput(base.input, FieldTexts::Defaults());
  optimise::LipRequest request;
  request.input = base.input;
  request.lip = BenchLip();
  const DieInput atRest = optimise::WithLipMoves(base.input, request.lip, std::vector<double>(26, 0.0));
  double solve = 0.0;
  double settings = 0.0;
  int solves = 0;
  for (auto _ : bench) {
    ModelState state;
    state.input = atRest;
    const double t0 = CpuSeconds();
    const bool solved = RunPreciseSolver(state).converged();
    const double t1 = CpuSeconds();
    const optimise::LipSettings set = optimise::SetLip(request);
    const double t2 = CpuSeconds();
    if (!solved || !set.ok) {
      bench.SkipWithError("the die or its settings did not solve");
      break;
    }
    solve += t1 - t0;
    settings += t2 - t1;
    solves = set.solves;
    benchmark::DoNotOptimize(set.movesUm.data());
  }
  bench.counters["solve_ms"] = benchmark::Counter(1e3 * solve, benchmark::Counter::kAvgIterations);
  bench.counters["settings_ms"] = benchmark::Counter(1e3 * settings, benchmark::Counter::kAvgIterations);
  bench.counters["settings/solve"] = solve > 0.0 ? settings / solve : 0.0;
  bench.counters["solves"] = solves;
}
BENCHMARK(BM_LipSettingsOverPreciseSolve)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarnivel
