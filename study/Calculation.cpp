#include "study/Calculation.h"

#include <cerrno>
#include <optional>

#include "report/Report.h"
#include "solver/RunSolver.h"
#include "study/CaseMaterial.h"

namespace tarnivel {

namespace {

CalculationOutcome Failure(CalculationOutcome::Status status, std::string message, int sweeps = 0) {
  CalculationOutcome outcome;
  outcome.status = status;
  outcome.message = std::move(message);
  outcome.sweeps = sweeps;
  return outcome;
}

// A reading or solver failure as the command shows it; a fault gives no sweep count.
CalculationOutcome CommandFailure(const SolverOutcome& failed) {
  using K = SolverOutcome::Kind;
  using S = CalculationOutcome::Status;
  switch (failed.kind) {
    case K::NotANumber:
      return Failure(S::NotANumber, failed.message);
    case K::FloatingPointFault:
      return Failure(S::FloatingPointFault, failed.message);
    case K::Code001:
    case K::Code002:
      return Failure(S::GuardedFailure, failed.message, failed.sweeps);
    case K::NoSolutionFound:
      return Failure(S::NoSolutionFound, failed.message, failed.sweeps);
    case K::NotConverged:
    case K::Converged:
      break;
  }
  return Failure(S::NotConverged, failed.message, failed.sweeps);
}

// The report could not be opened; errno, taken at once, says why.
CalculationOutcome CanNotOpen(int sweeps = 0) {
  const int reason = errno;
  CalculationOutcome outcome =
      Failure(CalculationOutcome::Status::FileCanNotOpen, std::string(kFileCanNotOpen), sweeps);
  outcome.systemError = reason;
  return outcome;
}

CalculationOutcome Failure(const SolverOutcome& failed) {
  CalculationOutcome outcome = CommandFailure(failed);
  outcome.solver = failed;
  return outcome;
}

}  // namespace

CalculationOutcome RunCalculation(ModelState& state, const FieldTexts& texts, char sep) {
  return RunCalculation(state, texts, sep, SolveMode::Shooting);
}

CalculationOutcome RunCalculation(ModelState& state, const FieldTexts& texts, char sep, SolveMode mode,
                                  PreciseOutcome* precise) {
  using S = CalculationOutcome::Status;
  if (const std::optional<SolverOutcome> failed = ReadDieInputFailure(state.input, texts, sep)) return Failure(*failed);
  if (const std::optional<SolverOutcome> failed = ApplyMaterialFailure(state.input, texts)) return Failure(*failed);

  try {
    if (!WriteInputData(state.input, sep)) return CanNotOpen();
  } catch (const ReportWriteError& e) {
    return Failure(S::WriteError, e.what());
  }

  SolverOutcome solved;
  if (mode == SolveMode::Precise) {
    const PreciseOutcome run = RunPreciseSolver(state);
    solved = AsSolverOutcome(run);
    if (precise != nullptr) *precise = run;
  } else {
    solved = RunSolver(state);
  }
  if (!solved.converged()) return Failure(solved);

  try {
    if (!WriteResults(state, sep)) return CanNotOpen(solved.sweeps);
  } catch (const ReportWriteError& e) {
    return Failure(S::WriteError, e.what(), solved.sweeps);
  }
  CalculationOutcome done;
  done.sweeps = solved.sweeps;
  done.solver = solved;
  return done;
}

}  // namespace tarnivel
