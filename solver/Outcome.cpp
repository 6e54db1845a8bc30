#include "solver/Outcome.h"

#include "solver/DieBody.h"
#include "solver/FloatingPoint.h"
#include "solver/FlowDerivatives.h"
#include "solver/NumberText.h"
#include "solver/Thermal.h"

namespace tarnivel {

std::string_view OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::Converged:
      return "converged";
    case Outcome::NotConverged:
      return "not-converged";
    case Outcome::Code001:
      return "code-001";
    case Outcome::Code002:
      return "code-002";
    case Outcome::NotANumber:
      return "not-a-number";
    case Outcome::FloatingPointFault:
      return "fp-fault";
    case Outcome::NoSolutionFound:
      return "no-solution";
    case Outcome::ExitInflow:
      return "exit-inflow";
    case Outcome::GapClosed:
      return "gap-closed";
    case Outcome::FileCanNotOpen:
      return "file-can-not-open";
    case Outcome::WriteError:
      return "write-error";
  }
  return "not-converged";
}

StageFailure CurrentStageFailure() {
  try {
    throw;
  } catch (const ConversionError& e) {
    return {Outcome::NotANumber, e.message()};
  } catch (const FloatingPointFault& e) {
    return {Outcome::FloatingPointFault, e.what()};
  } catch (const ExitInflowFailure& e) {
    return {Outcome::ExitInflow, e.what()};
  } catch (const GuardedEvaluationFailure& e) {
    const bool slotLeak = e.kind() == GuardedEvaluationFailure::Kind::Code001;
    return {slotLeak ? Outcome::Code001 : Outcome::Code002, e.what()};
  } catch (const ClosedGap& e) {
    return {Outcome::GapClosed, e.what()};
  }
}

}  // namespace tarnivel
