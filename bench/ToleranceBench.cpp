// The cost of sensitivities and of a tolerance study against one precise
// solve of the default die: the tolerance study of H1 and H2 within +-0.001
// cm, 2000 dies, on one and on two threads (wall clock, the work is on the
// workers), the sensitivities to all 21 parameters (CPU time).
#include <benchmark/benchmark.h>

#include <memory>

#include "solver/FieldTexts.h"
#include "solver/PreciseSolver.h"
#include "solver/Sensitivity.h"
#include "study/SensitivityStudy.h"
#include "study/ToleranceStudy.h"

namespace {

using namespace tarnivel;

ModelState DefaultDie() {
  ModelState state;
  ReadDieInput(state.input, FieldTexts::Defaults());
  return state;
}

void BM_PreciseSolve(benchmark::State& bench) {
  const ModelState die = DefaultDie();
  for (auto _ : bench) {
    auto state = std::make_unique<ModelState>(die);
    benchmark::DoNotOptimize(RunPreciseSolver(*state).newtonSteps);
  }
}
BENCHMARK(BM_PreciseSolve)->Unit(benchmark::kMillisecond);

void BM_Sensitivities(benchmark::State& bench) {
  ModelState solved = DefaultDie();
  if (!RunPreciseSolver(solved).converged()) bench.SkipWithError("the default die did not solve");
  const std::vector<SensitivityParameter> all = SensitivityParameters(solved);
  for (auto _ : bench) benchmark::DoNotOptimize(DieSensitivities(solved, all));
}
BENCHMARK(BM_Sensitivities)->Unit(benchmark::kMillisecond);

void BM_ToleranceStudy(benchmark::State& bench) {
  ToleranceSettings tolerances;
  tolerances.tolerances = {{FindParameter("H1"), 0.001}, {FindParameter("H2"), 0.001}};
  tolerances.samples = 2000;
  const TolerancePlan plan(FieldTexts::Defaults(), tolerances);
  StudySettings settings;
  settings.threads = static_cast<int>(bench.range(0));
  settings.mode = SolveMode::Precise;
  for (auto _ : bench) {
    const ToleranceStudyResult result = RunToleranceStudy(plan, settings, std::nullopt);
    if (!result.summary || result.summary->solved != tolerances.samples) bench.SkipWithError("not every die solved");
    benchmark::DoNotOptimize(result.summary);
  }
}
BENCHMARK(BM_ToleranceStudy)->ArgName("threads")->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
