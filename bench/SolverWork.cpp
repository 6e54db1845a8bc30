// A fixed amount of solver work for counting instructions, which unlike times
// do not depend on what else the machine is doing:
//
//   valgrind --tool=callgrind --toggle-collect='tarnivel::RunSolver*' build/bin/tarnivel-solver-work default 10
//
// CASE is default, outer-limit, study (the 400 cases of the study timing, one
// thread), cross (the default die with BenchCases.h's Cross melt; its table
// is built before the first run), or default-precise and cross-precise, the
// same two in the precise mode (count inside 'tarnivel::RunPreciseSolver*');
// RUNS repeats it.  `material FILE@CELSIUS RUNS` and `material-precise ...`
// solve the default die with a material of docs/examples at that temperature.  Prints the outcome of the last run so
// that a count of the wrong work cannot pass unnoticed.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "bench/BenchCases.h"
#include "report/MaterialFile.h"
#include "solver/Melt.h"
#include "solver/PreciseSolver.h"
#include "solver/RunSolver.h"
#include "study/CsvText.h"
#include "study/Study.h"
#include "study/StudyCsv.h"
#include "study/StudyPlan.h"

namespace {

using namespace tarnivel;

// The melt of a run: none (the die's own law), the bench's Cross or a material.
struct BenchMelt {
  std::optional<MeltLaw> law;
  double temperatureC = 0.0;
};

int RunCaseTimes(const FieldTexts& texts, int runs, const BenchMelt& melt = {}) {
  ModelState state;
  ReadDieInput(state.input, texts);
  if (melt.law) SetMelt(state.input, *melt.law, melt.temperatureC);
  SolverOutcome outcome;
  for (int r = 0; r < runs; ++r) outcome = RunSolver(state);
  std::printf("%d run(s): kind %d, %d sweeps, %d outer cycles\n", runs, static_cast<int>(outcome.kind), outcome.sweeps,
              outcome.outerCycles);
  return 0;
}

int RunPreciseTimes(const FieldTexts& texts, int runs, const BenchMelt& melt) {
  ModelState state;
  ReadDieInput(state.input, texts);
  if (melt.law) SetMelt(state.input, *melt.law, melt.temperatureC);
  PreciseOutcome outcome;
  for (int r = 0; r < runs; ++r) outcome = RunPreciseSolver(state);
  std::printf("%d precise run(s): converged %d, %d shooting sweeps\n", runs, outcome.converged() ? 1 : 0,
              outcome.shooting.sweeps);
  return 0;
}

int RunStudyTimes(int runs) {
  const SweepPlan plan(FieldTexts::Defaults(), {SweepAxis{FindParameter(bench::kStudyParameter), bench::kStudyFrom,
                                                          bench::kStudyTo, bench::kStudyCases}});
  StudySettings settings;
  std::size_t converged = 0;
  settings.onRow = [&](std::size_t, const CaseResult& result) {
    converged += result.outcome == Outcome::Converged;
    return true;
  };
  for (int r = 0; r < runs; ++r) RunSweep(plan, settings);
  std::printf("%d study run(s): %zu of %zu cases converged\n", runs, converged, plan.caseCount() * runs);
  return 0;
}

// FILE@CELSIUS: a material of docs/examples at a melt temperature.
std::optional<BenchMelt> MaterialMelt(std::string_view given) {
  const std::size_t at = given.find('@');
  if (at == std::string_view::npos) return std::nullopt;
  const MaterialResult read =
      ReadMaterialFile(std::string(TARNIVEL_EXAMPLES_DIR) + "/" + std::string(given.substr(0, at)));
  if (!read.ok()) {
    std::fprintf(stderr, "%s\n", read.message.c_str());
    return std::nullopt;
  }
  return BenchMelt{read.material->law, std::atof(std::string(given.substr(at + 1)).c_str())};
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view which = argc > 1 ? argv[1] : "default";
  if ((which == "material" || which == "material-precise") && argc > 2) {
    const std::optional<BenchMelt> melt = MaterialMelt(argv[2]);
    if (!melt) return 1;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 1;
    if (which == "material") return RunCaseTimes(bench::DefaultTexts(), runs, *melt);
    return RunPreciseTimes(bench::DefaultTexts(), runs, *melt);
  }
  const int runs = argc > 2 ? std::atoi(argv[2]) : 1;
  const BenchMelt cross{bench::BenchCross(), 0.0};
  if (which == "default") return RunCaseTimes(bench::DefaultTexts(), runs);
  if (which == "outer-limit") return RunCaseTimes(bench::OuterLimitTexts(), runs);
  if (which == "study") return RunStudyTimes(runs);
  if (which == "cross") return RunCaseTimes(bench::DefaultTexts(), runs, cross);
  if (which == "default-precise") return RunPreciseTimes(bench::DefaultTexts(), runs, {});
  if (which == "cross-precise") return RunPreciseTimes(bench::DefaultTexts(), runs, cross);
  std::fprintf(stderr,
               "usage: tarnivel-solver-work default|outer-limit|study|cross|default-precise|cross-precise [RUNS]\n"
               "       tarnivel-solver-work material|material-precise FILE@CELSIUS [RUNS]\n");
  return 1;
}
