// What one case came to: the one vocabulary of outcomes, from the solver's run
// up to the calculation command, a study's rows and the optimiser's
// evaluations, with the one table of the names a study's CSV prints.
//
// The stages report failures as exceptions (ConversionError,
// FloatingPointFault, GuardedEvaluationFailure, ClosedGap); FailureOf is the one place
// where they become outcomes.  Front ends look at the outcome and show the
// message; they never catch the stages' exceptions nor compare texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarnivel {

enum class Outcome {
  Converged,           // the results are there; no message
  NotConverged,        // the shooting iteration gave up: kNotConvergedMessage
  Code001,             // the slot-1 leak could not be evaluated: kCode001Message
  Code002,             // the cavity-2 balance could not be evaluated: kCode002Message
  NotANumber,          // reading: a parameter text is not a number
  FloatingPointFault,  // a formula outside the guarded evaluations: the fault's message
  NoSolutionFound,     // precise mode only: no checked solution; kNoSolutionFoundMessage and what was tried
  ExitInflow,          // the thermal model: melt flows into the die through the exit (ExitInflowFailure)
  GapClosed,           // a die body's slot gap under load is not positive: the slot and the station (DieBody.h)
  // The calculation command only, which writes the report:
  FileCanNotOpen,  // the report could not be created or reopened: kFileCanNotOpen
  WriteError,      // a write or close failed on the open report: CannotWriteResultFileMessage
};

// "converged", "not-converged", "code-001", "code-002", "not-a-number",
// "fp-fault", "no-solution" (precise mode), "gap-closed" (a die body), "exit-inflow" (the thermal model),
// and for the report file
// "file-can-not-open", "write-error".
std::string_view OutcomeName(Outcome outcome);

// A stage's failure as an outcome and the program's message.
struct StageFailure {
  Outcome outcome = Outcome::FloatingPointFault;
  std::string message;
};

// The failure of the exception being handled; called only inside a catch
// block.  An exception that is not a stage's failure is thrown on.
StageFailure CurrentStageFailure();

// Runs `step`; the failure it ended with, or nothing when it returned.
template <typename Step>
std::optional<StageFailure> FailureOf(Step&& step) {
  try {
    step();
  } catch (...) {
    return CurrentStageFailure();
  }
  return std::nullopt;
}

}  // namespace tarnivel
