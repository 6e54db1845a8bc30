// Timing of the solver: one whole run on the default case, one marching sweep,
// and the worst case the outer-cycle limit allows.
#include <benchmark/benchmark.h>

#include "bench/BenchCases.h"
#include "solver/FieldTexts.h"
#include "solver/Geometry.h"
#include "solver/InitialEstimate.h"
#include "solver/MarchingSweep.h"
#include "solver/Rheology.h"
#include "solver/RunSolver.h"

namespace {

using namespace tarnivel;

// Only the input is filled here; what a run works out is left to the benchmarks, which can so time
// a whole run or a part of it.
ModelState DefaultCase() {
  ModelState state;
  ReadDieInput(state.input, FieldTexts::Defaults());
  return state;
}

void BM_RunSolverDefault(benchmark::State& bench) {
  // One state serves all iterations, which keeps the reading of the texts out of the timing.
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
  // These four steps run once, outside the timing, and in this order: the constants and both
  // starting passes work on the state prepared before them. The first timed sweep starts from the
  // initial estimate, each later one from the state its predecessor left.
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

// The worst case the outer-cycle limit allows: 100 cycles, 3,703 sweeps.
void BM_RunSolverOuterLimit(benchmark::State& bench) {
  const FieldTexts texts = tarnivel::bench::OuterLimitTexts();
  for (auto _ : bench) {
    ModelState state;
    ReadDieInput(state.input, texts);
    const SolverOutcome outcome = RunSolver(state);
    // Set anew in each iteration, so the report shows the last run.
    bench.counters["sweeps"] = outcome.sweeps;
    bench.counters["cycles"] = outcome.outerCycles;
  }
}
BENCHMARK(BM_RunSolverOuterLimit)->Unit(benchmark::kMillisecond);

}  // namespace
