#include "solver/RunSolver.h"

#include "solver/FlowDerivatives.h"
#include "solver/Geometry.h"
#include "solver/InitialEstimate.h"
#include "solver/Messages.h"
#include "solver/NumberText.h"
#include "solver/PostProcess.h"
#include "solver/Rheology.h"
#include "solver/ShootingIteration.h"

namespace tarnivel {

namespace {

SolverOutcome Failure(SolverOutcome::Kind kind, std::string message, const ShootingResult& shooting) {
  SolverOutcome outcome;
  outcome.kind = kind;
  outcome.message = std::move(message);
  outcome.sweeps = shooting.sweeps;
  outcome.outerCycles = shooting.outerCycles;
  return outcome;
}

// Runs `step` and names its failure: the one place where the exceptions of a
// calculation become outcomes.  `shooting` says how far the solver got.
template <typename Step>
std::optional<SolverOutcome> FailureOf(Step&& step, const ShootingResult& shooting = {}) {
  using K = SolverOutcome::Kind;
  try {
    step();
  } catch (const ConversionError& e) {
    return Failure(K::NotANumber, e.message(), shooting);
  } catch (const FloatingPointFault& e) {
    return Failure(K::FloatingPointFault, e.what(), shooting);
  } catch (const GuardedEvaluationFailure& e) {
    const K kind = e.kind() == GuardedEvaluationFailure::Kind::Code001 ? K::Code001 : K::Code002;
    return Failure(kind, e.what(), shooting);
  }
  return std::nullopt;
}

}  // namespace

std::optional<SolverOutcome> ReadDieInputFailure(DieInput& input, const FieldTexts& texts, char decimalSeparator) {
  return FailureOf([&] { ReadDieInput(input, texts, decimalSeparator); });
}

SolverOutcome RunSolver(ModelState& state) {
  ShootingResult shooting;
  RunConstants run;
  const auto solve = [&] {
    DieGeometry(state);
    run = ComputeRunConstants(state.input);
    InitialPass(state, run);
    InitialEstimate(state, run);
    ShootingIteration(state, run, shooting);
    if (shooting.converged) PostProcess(state, run);
  };
  if (std::optional<SolverOutcome> failure = FailureOf(solve, shooting)) return *failure;
  if (!shooting.converged) {
    return Failure(SolverOutcome::Kind::NotConverged, std::string(kNotConvergedMessage), shooting);
  }
  SolverOutcome outcome;
  outcome.kind = SolverOutcome::Kind::Converged;
  outcome.sweeps = shooting.sweeps;
  outcome.outerCycles = shooting.outerCycles;
  return outcome;
}

}  // namespace tarnivel
