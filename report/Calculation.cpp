/*
 * Runs one calculation from the field texts to the written report, and turns the failures it
 * catches into a CalculationOutcome. The steps share one ModelState and depend on their order: the
 * texts fill state.input, the input section is written from it, the solver works on the state, and
 * the results are written last. The first step that fails ends the run.
 */
#include "Calculation.h"

#include <cerrno>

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

// The report could not be opened; errno, taken at once, says why.
CalculationOutcome CanNotOpen(int sweeps = 0) {
  const int reason = errno;
  CalculationOutcome outcome = Failure(CalculationOutcome::Status::FileCanNotOpen, std::string(kFileCanNotOpen), sweeps);
  outcome.systemError = reason;
  return outcome;
}

}  // namespace

CalculationOutcome RunCalculation(ModelState& state, const FieldTexts& texts, char sep) {
  using S = CalculationOutcome::Status;
  try {
    ReadDieInput(state.input, texts, sep);
  } catch (const ConversionError& e) {
    return Failure(S::NotANumber, e.message());
  } catch (const FloatingPointFault& e) {
    return Failure(S::FloatingPointFault, e.what());
  }

  try {
    // Comes before the solver, so a report that cannot be opened ends the run before any sweep.
    if (!WriteInputData(state.input, sep)) return CanNotOpen();
  } catch (const ReportWriteError& e) {
    return Failure(S::WriteError, e.what());
  }

  SolverOutcome solved;
  try {
    solved = RunSolver(state);
  } catch (const FloatingPointFault& e) {
    return Failure(S::FloatingPointFault, e.what());
  }
  // Tested before converged(), so that this failure is reported under its own status.
  if (solved.status == SolverOutcome::Status::GuardedEvaluationFailed) {
    return Failure(S::GuardedFailure, solved.message, solved.sweeps);
  }
  if (!solved.converged()) return Failure(S::NotConverged, solved.message, solved.sweeps);

  try {
    if (!WriteResults(state, sep)) return CanNotOpen(solved.sweeps);
  } catch (const ReportWriteError& e) {
    return Failure(S::WriteError, e.what(), solved.sweeps);
  }
  CalculationOutcome done;
  done.sweeps = solved.sweeps;
  return done;
}

}  // namespace tarnivel
