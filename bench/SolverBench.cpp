// Timing of the solver: one whole run on the default case, one marching sweep,
// and the worst case the outer-cycle limit allows.
#include <benchmark/benchmark.h>

#include <utility>

#include "FieldTexts.h"
#include "Geometry.h"
#include "InitialEstimate.h"
#include "MarchingSweep.h"
#include "Rheology.h"
#include "RunSolver.h"

namespace {

using namespace tarnivel;

ModelState DefaultCase() {
  ModelState state;
  ReadDieInput(state.input, FieldTexts::Defaults());
  return state;
}

void BM_RunSolverDefault(benchmark::State& bench) {
  ModelState state = DefaultCase();
  int sweeps = 0;
  for (auto _ : bench) {
    const SolverOutcome outcome = RunSolver(state);
    sweeps = outcome.sweeps;
    benchmark::DoNotOptimize(state.table.P1[1]);
  }
  bench.counters["sweeps"] = sweeps;
}
BENCHMARK(BM_RunSolverDefault)->Unit(benchmark::kMicrosecond);

void BM_MarchingSweep(benchmark::State& bench) {
  ModelState state = DefaultCase();
  DieGeometry(state);
  const RunConstants run = ComputeRunConstants(state.input);
  InitialPass(state, run);
  InitialEstimate(state, run);
  for (auto _ : bench) {
    MarchingSweep(state, run);
    benchmark::DoNotOptimize(state.table.Q1[kStations]);
  }
}
BENCHMARK(BM_MarchingSweep)->Unit(benchmark::kMicrosecond);

// A case the window accepts whose cavity-2 pressure never settles: every
// outer cycle converges in cavity 1 and the run ends at the outer-cycle limit.
void BM_RunSolverOuterLimit(benchmark::State& bench) {
  FieldTexts texts = FieldTexts::Defaults();
  const std::pair<const char*, const char*> changes[] = {
      {"TaperGamma", "0.2880217224527846"}, {"Pein1", "27.419650667897766"}, {"Lend1", "1.384623151615068"},
      {"Alpha1", "3.8381644438040485"},     {"A2", "2.2797709338175216"},     {"Pe2", "11.340329470244058"},
      {"H2", "0.07470337588674437"}};
  for (const auto& [name, text] : changes) texts.parameters[FindParameter(name)] = text;
  for (auto _ : bench) {
    ModelState state;
    ReadDieInput(state.input, texts);
    const SolverOutcome outcome = RunSolver(state);
    bench.counters["sweeps"] = outcome.sweeps;
    bench.counters["cycles"] = outcome.outerCycles;
  }
}
BENCHMARK(BM_RunSolverOuterLimit)->Unit(benchmark::kMillisecond);

}  // namespace
