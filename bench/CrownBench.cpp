// The crown of slot 2 over an operating window: 9 control points over a
// window of 9 flow rates, on the README's die-body example (the fitted LDPE
// of docs/examples at 230 C in the default die, the body of
// docs/examples/ldpe-body.toml, slot 2 opening most at mid-width), Qin 20 to
// 50 cm3/s in equal steps, worst U.  Counted: the crowns the search tried and
// the precise solves it took, each crown solved at every point with its
// sensitivities, and the rigid die solved at every point for the summary.
// Goal: at most 300 solves.  The CPU time of the whole search is beside
// them, and as a multiple of one precise solve of the uncrowned die (the
// mean over the window's 9 points) in the same run.
#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <string>

#include "optimise/CrownOptimiser.h"
#include "report/DieBodyFile.h"
#include "study/CaseMaterial.h"
#include "study/OperatingWindow.h"
#include "study/Study.h"

namespace tarnivel {
namespace {

constexpr int kCrownPoints = 9;
constexpr int kSolveGoal = 300;

double CpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

FieldTexts BodyOnLdpe() {
  FieldTexts texts = FieldTexts::Defaults();
  const std::string examples = TARNIVEL_EXAMPLES_DIR;
  texts.material = examples + "/ldpe.toml";
  texts.temperature = "230";
  ReadMaterials(texts);
  const DieBodyResult read = ReadDieBodyFile(examples + "/ldpe-body.toml");
  if (read.ok()) texts.dieBody = std::make_shared<DieBody>(*read.body);
  texts.dieBodyFile = "ldpe-body.toml";
  return texts;
}

OperatingWindow NineRates() {
  std::string csv = "label,Qin\n";
  for (int k = 0; k < 9; ++k) {
    const std::string rate = std::to_string(20.0 + 3.75 * k);
    csv += rate;
    csv += ',';
    csv += rate;
    csv += '\n';
  }
  return ParseOperatingWindow(csv, "bench");
}

void BM_CrownOverWindow(benchmark::State& bench) {
  const FieldTexts base = BodyOnLdpe();
  const OperatingWindow window = NineRates();
  optimise::CrownRequest request;
  request.slot = 1;
  request.points = kCrownPoints;
  request.objective = optimise::Objective::WorstUniformity;
  if (!base.dieBody || !window.ok() || !optimise::CrownRequestProblem(request, base, true).empty()) {
    bench.SkipWithError("the die body, the material or the window cannot be read");
    return;
  }
  RunCase(ScenarioTexts(base, window.points[0]), SolveMode::Precise);  // the melt's table, built once per process
  optimise::CrownResult last;
  double solve = 0.0;
  double search = 0.0;
  for (auto _ : bench) {
    const double t0 = CpuSeconds();
    bool solved = true;
    for (const Scenario& point : window.points) {
      solved = solved && RunCase(ScenarioTexts(base, point), SolveMode::Precise).converged();
    }
    const double t1 = CpuSeconds();
    last = optimise::OptimiseCrown(base, &window, request);
    const double t2 = CpuSeconds();
    if (!solved || !last.found) {
      bench.SkipWithError("the die or its crown did not solve");
      break;
    }
    solve += t1 - t0;
    search += t2 - t1;
    benchmark::DoNotOptimize(last.gapsCm.data());
  }
  const double points = static_cast<double>(window.points.size());
  bench.counters["search/solve"] = solve > 0.0 ? search / (solve / points) : 0.0;
  bench.counters["crowns"] = last.evaluations;
  bench.counters["solves"] = last.solves;
  bench.counters["goal_solves"] = kSolveGoal;
  bench.counters["worst_U_crowned"] = last.crowned.worstUniformity;
  bench.counters["worst_U_under_load"] = last.uncrowned.worstUniformity;
}
BENCHMARK(BM_CrownOverWindow)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarnivel
