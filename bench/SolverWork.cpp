// A fixed amount of solver work for counting instructions, which unlike times
// do not depend on what else the machine is doing:
//
//   valgrind --tool=callgrind --toggle-collect='tarnivel::RunSolver*' build/bin/tarnivel-solver-work default 10
//
// CASE is default, outer-limit, study (the 400 cases of the study timing, one
// thread), cross (the default die with BenchCases.h's Cross melt; its table
// is built before the first run), or default-precise and cross-precise, the
// same two in the precise mode (count inside 'tarnivel::RunPreciseSolver*');
// RUNS repeats it.  Prints the outcome of the last run so that a
// count of the wrong work cannot pass unnoticed.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "bench/BenchCases.h"
#include "solver/Melt.h"
#include "solver/PreciseSolver.h"
#include "solver/RunSolver.h"
#include "study/CsvText.h"
#include "study/Study.h"
#include "study/StudyCsv.h"
#include "study/StudyPlan.h"

namespace {

using namespace tarnivel;

int RunCaseTimes(const FieldTexts& texts, int runs, bool cross = false) {
  ModelState state;
  ReadDieInput(state.input, texts);
  if (cross) SetMelt(state.input, bench::BenchCross(), 0.0);
  SolverOutcome outcome;
  for (int r = 0; r < runs; ++r) outcome = RunSolver(state);
  std::printf("%d run(s): kind %d, %d sweeps, %d outer cycles\n", runs, static_cast<int>(outcome.kind), outcome.sweeps,
              outcome.outerCycles);
  return 0;
}

int RunPreciseTimes(const FieldTexts& texts, int runs, bool cross) {
  ModelState state;
  ReadDieInput(state.input, texts);
  if (cross) SetMelt(state.input, bench::BenchCross(), 0.0);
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

}  // namespace

int main(int argc, char** argv) {
  const std::string_view which = argc > 1 ? argv[1] : "default";
  const int runs = argc > 2 ? std::atoi(argv[2]) : 1;
  if (which == "default") return RunCaseTimes(bench::DefaultTexts(), runs);
  if (which == "outer-limit") return RunCaseTimes(bench::OuterLimitTexts(), runs);
  if (which == "study") return RunStudyTimes(runs);
  if (which == "cross") return RunCaseTimes(bench::DefaultTexts(), runs, true);
  if (which == "default-precise") return RunPreciseTimes(bench::DefaultTexts(), runs, false);
  if (which == "cross-precise") return RunPreciseTimes(bench::DefaultTexts(), runs, true);
  std::fprintf(stderr,
               "usage: tarnivel-solver-work default|outer-limit|study|cross|default-precise|cross-precise [RUNS]\n");
  return 1;
}
