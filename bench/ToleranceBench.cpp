// The cost of sensitivities and of a tolerance study against one precise
// solve of the default die: the tolerance study of H1 and H2 within +-0.001
// cm, 2000 dies, on one and on two threads (wall clock, the work is on the
// workers), the sensitivities to all 21 parameters (CPU time), and those of
// a die with the thermal model against its own solve.
#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <optional>
#include <vector>

#include "bench/BenchCases.h"
#include "solver/FieldTexts.h"
#include "solver/Melt.h"
#include "solver/PreciseSolver.h"
#include "solver/Sensitivity.h"
#include "solver/Thermal.h"
#include "study/SensitivityStudy.h"
#include "study/ToleranceStudy.h"

namespace {

using namespace tarnivel;
using bench::ThermalBenchLdpe;
using bench::ThermalBenchZones;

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

// The sensitivities of a die with the thermal model (the LDPE Cross melt of
// the README in five heater zones) to its 30 parameters, the thermal numbers
// among them, against the same die's precise solve (CPU time of each, one
// run; the ratio is the figure).
void BM_ThermalSensitivitiesOverSolve(benchmark::State& bench) {
  ModelState die = DefaultDie();
  const std::shared_ptr<ThermalSetup> setup = ThermalBenchZones();
  SetMelt(die.input, ThermalBenchLdpe(), setup->inletC);
  die.input.thermal = setup;
  double solving = 0.0;
  double differentiating = 0.0;
  std::size_t parameters = 0;
  for (auto _ : bench) {
    auto state = std::make_unique<ModelState>(die);
    const auto t0 = std::clock();
    const bool solved = RunPreciseSolver(*state).converged();
    const auto t1 = std::clock();
    const std::vector<SensitivityParameter> all = SensitivityParameters(*state);
    const std::optional<Sensitivities> s = solved ? DieSensitivities(*state, all) : std::nullopt;
    const auto t2 = std::clock();
    if (!s) {
      bench.SkipWithError("the heated die has no sensitivities");
      break;
    }
    solving += static_cast<double>(t1 - t0);
    differentiating += static_cast<double>(t2 - t1);
    parameters = all.size();
  }
  bench.counters["parameters"] = static_cast<double>(parameters);
  bench.counters["sensitivities/solve"] = solving > 0.0 ? differentiating / solving : 0.0;
}
BENCHMARK(BM_ThermalSensitivitiesOverSolve)->Unit(benchmark::kMillisecond);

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
