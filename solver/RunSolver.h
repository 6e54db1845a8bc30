// The callers' side of the solver: a whole run on a model state, and its
// outcome, whose kind names what failed.
//
// These are the only places where the exceptions of the stages (ConversionError,
// FloatingPointFault, GuardedEvaluationFailure) become outcomes: front ends
// look at the kind and show the message, they never catch nor compare texts.
#pragma once

#include <optional>
#include <string>

#include "solver/FieldTexts.h"
#include "solver/ModelState.h"

namespace tarnivel {

struct SolverOutcome {
  enum class Kind {
    Converged,           // the results are in the state; no message
    NotConverged,        // the shooting iteration gave up: kNotConvergedMessage
    Code001,             // the slot-1 leak could not be evaluated: kCode001Message
    Code002,             // the cavity-2 balance could not be evaluated: kCode002Message
    NotANumber,          // reading only: a parameter text is not a number
    FloatingPointFault,  // a formula outside the guarded evaluations: the fault's message
    NoSolutionFound,     // precise mode only: no checked solution; kNoSolutionFoundMessage and what was tried
  };
  Kind kind = Kind::NotConverged;
  std::string message;  // the program's message; empty when converged
  int sweeps = 0;       // marching sweeps made, also by a run that failed
  int outerCycles = 0;

  bool converged() const { return kind == Kind::Converged; }
  bool guardedEvaluationFailed() const { return kind == Kind::Code001 || kind == Kind::Code002; }
};

// ReadDieInput with its failure as an outcome (NotANumber or
// FloatingPointFault): nothing when every text was read.
std::optional<SolverOutcome> ReadDieInputFailure(DieInput& input, const FieldTexts& texts, char decimalSeparator = '.');

// The whole solver on `state.input`: DieGeometry, the rheology's InitialPass,
// InitialEstimate, ShootingIteration and, when it converged, PostProcess.
// Never throws: every failure is the outcome's kind.
SolverOutcome RunSolver(ModelState& state);

}  // namespace tarnivel
