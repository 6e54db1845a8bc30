// The default die with a Cross melt beside the die's own law, in both solving
// modes: the CPU time of a whole run with each, and their ratio.  Target: at
// most 3.  The Cross law is BenchCases.h's.  Its table is built once per material
// (ResolvedMaterial, Material.h); BM_MeltTableBuild times that build.
#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <iterator>
#include <string>

#include "bench/BenchCases.h"
#include "report/MaterialFile.h"
#include "solver/FieldTexts.h"
#include "solver/Melt.h"
#include "solver/PreciseSolver.h"
#include "solver/RunSolver.h"

namespace {

using namespace tarnivel;
using bench::BenchCross;

double CpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// Each iteration runs the default die with its own law and with `law` at
// `temperatureC` on fresh states; the counter is the ratio of their
// accumulated CPU times.
void CompareWithOwnLaw(benchmark::State& bench, const MeltLaw& law, double temperatureC, bool precise,
                       const char* label) {
  ModelState own;
  ReadDieInput(own.input, FieldTexts::Defaults());
  ModelState cross = own;
  SetMelt(cross.input, law, temperatureC);
  int sweeps[2] = {0, 0};  // of the shooting iteration, own law and Cross
  const auto run = [precise, &sweeps](ModelState& state, int law) {
    if (!precise) {
      const SolverOutcome outcome = RunSolver(state);
      sweeps[law] = outcome.sweeps;
      return outcome.converged();
    }
    const PreciseOutcome outcome = RunPreciseSolver(state);
    sweeps[law] = outcome.shooting.sweeps;
    return outcome.converged();
  };
  double ownSeconds = 0.0;
  double crossSeconds = 0.0;
  for (auto _ : bench) {
    ModelState a;
    a.input = own.input;
    const double t0 = CpuSeconds();
    const bool ownConverged = run(a, 0);
    const double t1 = CpuSeconds();
    ModelState b;
    b.input = cross.input;
    const bool crossConverged = run(b, 1);
    const double t2 = CpuSeconds();
    if (!ownConverged || !crossConverged) {  // a row of its own in the table, not a ratio of failures
      std::string why = std::string(label) + (precise ? "precise" : "shooting") + ": the ";
      why += ownConverged ? "general" : "die's own";
      why += " law does not converge on the default die";
      bench.SkipWithError(why.c_str());
      break;
    }
    ownSeconds += t1 - t0;
    crossSeconds += t2 - t1;
    benchmark::DoNotOptimize(b.Uniformity);
  }
  bench.SetLabel(std::string(label) + (precise ? "precise" : "shooting"));
  bench.counters["own_sweeps"] = sweeps[0];
  bench.counters["cross_sweeps"] = sweeps[1];
  bench.counters["own_ms"] = benchmark::Counter(1e3 * ownSeconds, benchmark::Counter::kAvgIterations);
  bench.counters["cross_ms"] = benchmark::Counter(1e3 * crossSeconds, benchmark::Counter::kAvgIterations);
  bench.counters["cross/own"] = ownSeconds > 0.0 ? crossSeconds / ownSeconds : 0.0;
}

// Range 0: shooting, 1: precise.
void BM_CrossOverOwnLaw(benchmark::State& bench) {
  CompareWithOwnLaw(bench, BenchCross(), 0.0, bench.range(0) == 1, "");
}
BENCHMARK(BM_CrossOverOwnLaw)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// The fitted materials of docs/examples (bench::kBenchMaterials) at their
// temperatures against the die's own law.  Range 0: the material, range 1:
// shooting or precise.
void BM_MaterialOverOwnLaw(benchmark::State& bench) {
  const bench::BenchMaterial& m = bench::kBenchMaterials[bench.range(0)];
  const MaterialResult read = ReadMaterialFile(std::string(TARNIVEL_EXAMPLES_DIR) + "/" + m.file);
  if (!read.ok()) {
    bench.SkipWithError(read.message.c_str());
    return;
  }
  const std::string label = std::string(m.file) + " at " + std::to_string(static_cast<int>(m.temperatureC)) + " C, ";
  CompareWithOwnLaw(bench, read.material->law, m.temperatureC, bench.range(1) == 1, label.c_str());
}
BENCHMARK(BM_MaterialOverOwnLaw)
    ->ArgsProduct({benchmark::CreateDenseRange(0, std::size(bench::kBenchMaterials) - 1, 1), {0, 1}})
    ->Unit(benchmark::kMillisecond);

// One table build: a melt without a table of its material builds its own.
void BM_MeltTableBuild(benchmark::State& bench) {
  for (auto _ : bench) {
    const Melt melt(BenchCross(), 0.0);
    benchmark::DoNotOptimize(melt.ViscosityAtRest());
  }
}
BENCHMARK(BM_MeltTableBuild)->Unit(benchmark::kMillisecond);

}  // namespace
