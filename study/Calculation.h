// The calculation command without its windows: read the texts, write the
// input section, solve, append the results.  Each step runs only when the one
// before it succeeded.  The desktop program and the batch front end both run
// it, so they never disagree.
#pragma once

#include <optional>
#include <string>

#include "solver/FieldTexts.h"
#include "solver/ModelState.h"
#include "solver/PreciseSolver.h"
#include "solver/RunSolver.h"

namespace tarnivel {

struct CalculationOutcome {
  // Converged: the report is written and the completion dialog follows.
  // NotANumber, FloatingPointFault (while reading EtaCr and Theta, or while
  // solving), NotConverged, Code001, Code002, NoSolutionFound: the reading or
  // the solver ended the command.  FileCanNotOpen: the report could not be
  // created or reopened; WriteError: a write or close failed on it.
  Outcome status = Outcome::Converged;
  std::string message;  // the text to show; empty when completed
  int sweeps = 0;       // marching sweeps made by the solver (in precise mode: its shooting start), when it ran
  int systemError = 0;  // errno, when FileCanNotOpen
  // The outcome of the reading or of the solver run when the command ended
  // there or completed; nothing when it ended at the report file.
  std::optional<SolverOutcome> solver;
  // With a die body, when completed: the uniformity of the same die rigid
  // (nothing when that die did not solve), as the report states it.
  std::optional<double> rigidUniformity;
  // With a thermal model, when completed: the uniformity of the same die with
  // the melt at the inlet temperature throughout (nothing when that die did
  // not solve), as the report states it.
  std::optional<double> isothermalUniformity;

  bool completed() const { return status == Outcome::Converged; }
  // True for the failures the program does not handle itself and shows in an
  // error box; false for those it reports in a plain message box.
  bool isErrorBox() const {
    return status == Outcome::NotANumber || status == Outcome::FloatingPointFault || status == Outcome::WriteError;
  }
};

// The uniformity of the die of `input` rigid (its machined gaps, no
// opening), solved in `mode`, so that a report shows what the body's
// deflection costs; nothing when it does not solve.
std::optional<double> RigidUniformity(const DieInput& input, SolveMode mode);

CalculationOutcome RunCalculation(ModelState& state, const FieldTexts& texts, char decimalSeparator = '.');

// The uniformity of the die of `input` with the melt at the inlet
// temperature throughout (without its thermal model), solved in `mode`, as
// the report states it beside the heated die's; nothing when it does not solve.
std::optional<double> IsothermalUniformity(const DieInput& input, SolveMode mode);

// The same command with the solver of `mode` (the one above is shooting).  A
// precise run's start, Newton steps and diagnostics go to `precise` when given.
CalculationOutcome RunCalculation(ModelState& state, const FieldTexts& texts, char decimalSeparator, SolveMode mode,
                                  PreciseOutcome* precise = nullptr);

}  // namespace tarnivel
