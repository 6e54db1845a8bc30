/*
 * Runs the solver's stages in sequence and turns whatever stops them into a SolverOutcome. Reading
 * the input and solving share one wrapper, which runs a step and converts its failure; lack of
 * convergence is no exception and is tested separately.
 */
#include "solver/RunSolver.h"

#include "solver/FlowDerivatives.h"
#include "solver/Geometry.h"
#include "solver/InitialEstimate.h"
#include "solver/Messages.h"
#include "solver/PostProcess.h"
#include "solver/Rheology.h"
#include "solver/ShootingIteration.h"

namespace tarnivel {

namespace {

SolverOutcome Failure(Outcome kind, std::string message, const ShootingResult& shooting) {
  SolverOutcome outcome;
  outcome.kind = kind;
  outcome.message = std::move(message);
  outcome.sweeps = shooting.sweeps;
  outcome.outerCycles = shooting.outerCycles;
  return outcome;
}

// Runs `step` and names its failure; `shooting` says how far the solver got.
template <typename Step>
std::optional<SolverOutcome> SolverFailureOf(Step&& step, const ShootingResult& shooting = {}) {
  std::optional<StageFailure> failed = FailureOf(step);
  if (!failed) return std::nullopt;
  return Failure(failed->outcome, std::move(failed->message), shooting);
}

}  // namespace

std::optional<SolverOutcome> ReadDieInputFailure(DieInput& input, const FieldTexts& texts, char decimalSeparator) {
  return SolverFailureOf([&] { ReadDieInput(input, texts, decimalSeparator); });
}

SolverOutcome RunSolver(ModelState& state) {
  // Declared outside the lambda and captured by reference, so the sweeps counted before a stage
  // throws still reach the failure outcome.
  ShootingResult shooting;
  RunConstants run;
  const auto solve = [&] {
    // InitialPass reads the sections, diameters and gaps from the table and the constants in
    // `run`, so both must be filled before it.
    DieGeometry(state);
    run = ComputeRunConstants(state.input);
    InitialPass(state, run);
    InitialEstimate(state, run);
    ShootingIteration(state, run, shooting);
    if (shooting.converged) PostProcess(state, run);
  };
  // Tested before convergence: a fault in PostProcess arrives with `converged` already true.
  if (std::optional<SolverOutcome> failure = SolverFailureOf(solve, shooting)) return *failure;
  if (!shooting.converged) {
    return Failure(Outcome::NotConverged, std::string(kNotConvergedMessage), shooting);
  }
  SolverOutcome outcome;
  outcome.kind = Outcome::Converged;
  outcome.sweeps = shooting.sweeps;
  outcome.outerCycles = shooting.outerCycles;
  return outcome;
}

}  // namespace tarnivel
