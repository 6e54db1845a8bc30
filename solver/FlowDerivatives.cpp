/*
 * Compiles the flow templates for Real and picks the message a guarded failure carries.
 */
#include "solver/FlowDerivatives.h"

#include <string>

#include "solver/Messages.h"

namespace tarnivel {

namespace {

std::string_view GuardedFailureMessage(GuardedEvaluationFailure::Kind kind) {
  // Every kind but Code001 gets the second text, so a new enumerator needs its own branch.
  return kind == GuardedEvaluationFailure::Kind::Code001 ? kCode001Message : kCode002Message;
}

}  // namespace

GuardedEvaluationFailure::GuardedEvaluationFailure(Kind kind)
    : std::runtime_error(std::string(GuardedFailureMessage(kind))), kind_(kind) {}

template Real SlotLeak<Real>(const DieInput&, Real, Real, Real, Real);
// Rebuilds the hoisted terms at each call, unlike the FlowTerms overload.
template void FlowDerivatives<Real>(const DieInput&, const StationContext&, Real, StateVector, StateVector&);
template void FlowDerivatives<Real>(const FlowTerms&, const StateVector&, StateVector&);

}  // namespace tarnivel
