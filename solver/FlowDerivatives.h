// Flow derivatives: the four ODEs of the die along x, for one station's
// geometry and rheology.  Written once for any scalar type (Real; a dual number
// for derivatives) and instantiated for Real in FlowDerivatives.cpp.
#pragma once

#include <array>
#include <stdexcept>

#include "FloatingPoint.h"
#include "ModelState.h"

namespace tarnivel {

// Components 1 to 4 are Q1, P1, Q2, P2; the rest is room for the integrator's
// general interface.  Index 0 is unused so the components keep their numbers.
template <typename S>
using BasicStateVector = std::array<S, 11>;
using StateVector = BasicStateVector<Real>;
inline constexpr int kStateCapacity = 10;  // components 1 to 10

// A fault inside one of the two guarded evaluations of the flow derivatives:
// the case cannot be computed.  The message is kCode001Message or
// kCode002Message (Messages.h).
class GuardedEvaluationFailure : public std::runtime_error {
 public:
  enum class Kind {
    Code001,  // the slot-1 leak
    Code002,  // the cavity-2 balance
  };
  explicit GuardedEvaluationFailure(Kind kind);
  Kind kind() const noexcept { return kind_; }

 private:
  Kind kind_;
};

// Leak per unit width (cm2/s) of the power-law melt with index n through a
// slit of gap h and length l (cm) under the pressure difference d >= 0 (Pa).
template <Scalar S>
S SlotLeak(const DieInput& input, S h, S l, S n, S d);

// dQ1/dx, dP1/dx, dQ2/dx, dP2/dx for the state y with the station in
// `context`; x is accepted and not used.  Components 5 to 10 of dydx are left
// alone.  Throws GuardedEvaluationFailure or FloatingPointFault.
template <Scalar S>
void FlowDerivatives(const DieInput& input, const BasicStationContext<S>& context, Real x, BasicStateVector<S> y,
                     BasicStateVector<S>& dydx);

}  // namespace tarnivel
