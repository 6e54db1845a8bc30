// What a precise result says about the die and about the discretisation: how
// much the march across the die amplifies an error in the entrance pressure,
// and how stiff the 100-interval steps are.
#pragma once

#include "solver/NewtonSystem.h"

namespace tarnivel {

// |h lambda| up to which a four-stage Runge-Kutta step stays stable on the
// negative real axis.
inline constexpr double kRungeKuttaStabilityLimit = 2.785;

struct PreciseDiagnostics {
  // How much an error in the entrance pressure grows across the die: the
  // largest far-end component (flows / Qin, pressures / P1Guess) that one
  // relative unit of P1[1] produces through the 100 steps with their
  // coefficients held.  Above about 1e5 a march across the die cannot meet
  // the shooting tolerance.
  double growthFactor = 0;
  // The largest DelX times the spectral radius of the flow derivatives'
  // Jacobian over the intervals, and the interval where it occurs.
  double maxStepStiffness = 0;
  int stiffestInterval = 0;

  // Above the stability limit the 100-interval discretisation does not
  // represent the die near the far end.
  bool discretisationUnreliable() const { return maxStepStiffness > kRungeKuttaStabilityLimit; }
};

namespace precise {

// The diagnostics of a solution, from the step derivatives B of its last
// Jacobian (they differ from the solution's own by rounding-level amounts).
PreciseDiagnostics Diagnose(const Die& die, const Profile& p, const StepDerivatives& B);

}  // namespace precise

}  // namespace tarnivel
