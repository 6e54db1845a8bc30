// The check of a precise result: it is converged only when the stages of the
// shooting iteration themselves reproduce it.  UpdatePass applied to the
// profile gives the coefficients, and each interval's step from station i with
// them (ContextOf, RungeKuttaGillStep) reproduces station i + 1 to rounding;
// both far-end flows are below 1e-12 of Qin.
#pragma once

#include "solver/NewtonSystem.h"

namespace tarnivel {

// What "checked" means: each interval's step reproduces the next station to
// within this many roundings of the stations' values, and both far-end flows
// are below this part of Qin.
inline constexpr double kPreciseRoundingUlps = 16.0;
inline constexpr double kPreciseFarEndTolerance = 1e-12;

// How the converged result was checked.
struct PreciseCheck {
  // Largest |step(station i) - station i + 1| over the intervals and the four
  // components, in units of the rounding of the larger of the two stations.
  double maxIntervalMismatchUlps = 0;
  // Far-end flows that the last interval's step gives, relative to Qin.
  double farEndFlow1 = 0;
  double farEndFlow2 = 0;
};

namespace precise {

// Checks p with the shooting iteration's own stages: the profile goes into
// the state, UpdatePass computes the coefficients from it, and each interval
// is stepped as MarchingSweep steps it.  A mismatch is counted in units of the
// rounding of the step: eps times |station i + 1| plus the change that
// rounding every component of station i would make through the step
// (sum over k of |d step / d y_k| |y_k|, from B).  The state keeps the profile
// and the update pass's columns.
bool CheckedAgainstStages(Die& die, const Profile& p, const StepDerivatives& B, PreciseCheck& check);

// The first half of the check alone: p into the state and the update pass's
// columns from it (with the thermal model, the cavities' viscosities shifted
// to their cells' temperatures), what the energy balance reads.
void StatesOfProfile(Die& die, const Profile& p);

}  // namespace precise

}  // namespace tarnivel
