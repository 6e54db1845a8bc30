// The callers' side of the solver: a whole run on a model state, and its
// outcome, whose kind names what failed.
//
// The exceptions of the stages become outcomes here and in the precise mode's
// runs, both through FailureOf (Outcome.h): front ends look at the kind and
// show the message, they never catch nor compare texts.
#pragma once

#include <optional>
#include <string>

#include "solver/FieldTexts.h"
#include "solver/ModelState.h"
#include "solver/Outcome.h"

namespace tarnivel {

struct SolverOutcome {
  Outcome kind = Outcome::NotConverged;  // never FileCanNotOpen nor WriteError
  std::string message;                   // the program's message; empty when converged
  int sweeps = 0;                        // marching sweeps made, also by a run that failed
  int outerCycles = 0;

  bool converged() const { return kind == Outcome::Converged; }
  bool guardedEvaluationFailed() const { return kind == Outcome::Code001 || kind == Outcome::Code002; }
};

// ReadDieInput with its failure as an outcome (NotANumber or
// FloatingPointFault): nothing when every text was read.
std::optional<SolverOutcome> ReadDieInputFailure(DieInput& input, const FieldTexts& texts, char decimalSeparator = '.');

// The whole solver on `state.input`: DieGeometry, the rheology's InitialPass,
// InitialEstimate, ShootingIteration and, when it converged, PostProcess.
// Never throws: every failure is the outcome's kind.
SolverOutcome RunSolver(ModelState& state);

}  // namespace tarnivel
