#include "Calculation.h"

#include "NumberText.h"
#include "Report.h"

namespace tarnivel {

namespace {

CalculationOutcome Failure(CalculationOutcome::Status status, std::string message, int sweeps = 0) {
  CalculationOutcome outcome;
  outcome.status = status;
  outcome.message = std::move(message);
  outcome.sweeps = sweeps;
  return outcome;
}

}  // namespace

CalculationOutcome RunCalculation(ModelState& state, const FieldTexts& texts, char sep) {
  using S = CalculationOutcome::Status;
  try {
    ReadDieInput(state.input, texts, sep);
  } catch (const ConversionError& e) {
    return Failure(S::NotANumber, e.what());
  } catch (const FloatingPointFault& e) {
    return Failure(S::FloatingPointFault, e.what());
  }

  try {
    if (!WriteInputData(state.input, sep)) return Failure(S::FileCanNotOpen, std::string(kFileCanNotOpen));
  } catch (const ReportWriteError& e) {
    return Failure(S::WriteError, e.what());
  }

  SolverOutcome solved;
  try {
    solved = RunSolver(state);
  } catch (const FloatingPointFault& e) {
    return Failure(S::FloatingPointFault, e.what());
  }
  if (solved.status == SolverOutcome::Status::GuardedEvaluationFailed) {
    return Failure(S::GuardedFailure, solved.message, solved.sweeps);
  }
  if (!solved.converged()) return Failure(S::NotConverged, solved.message, solved.sweeps);

  try {
    if (!WriteResults(state, sep)) return Failure(S::FileCanNotOpen, std::string(kFileCanNotOpen), solved.sweeps);
  } catch (const ReportWriteError& e) {
    return Failure(S::WriteError, e.what(), solved.sweeps);
  }
  CalculationOutcome done;
  done.sweeps = solved.sweeps;
  return done;
}

}  // namespace tarnivel
