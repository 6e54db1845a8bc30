/*
 * Solves the default die input once from start to finish and prints the counts, the input section
 * and the results for a reader; only convergence is checked, no figure.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "MiscCalcUnit.h"
#include "Report.h"

namespace tarnivel {
namespace {

TEST(SolverRun, DefaultCaseSmoke) {
  ModelState state;
  ReadDieInput(state.input, FieldTexts::Defaults());
  // The solver works on the state in place: the input must be read into it before, and ResultLines
  // reads the same state afterwards.
  const SolverOutcome outcome = RunSolver(state);
  std::printf("status %d sweeps %d cycles %d\n", static_cast<int>(outcome.status), outcome.sweeps, outcome.outerCycles);
  for (const auto& l : InputSectionLines(state.input)) std::printf("%s\n", l.c_str());
  for (const auto& l : ResultLines(state)) std::printf("%s\n", l.c_str());
  EXPECT_TRUE(outcome.converged());
}

}  // namespace
}  // namespace tarnivel
