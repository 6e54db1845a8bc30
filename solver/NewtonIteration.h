// Damped Newton's method on the precise mode's system (NewtonSystem.h), ending
// with a result checked by the shooting iteration's stages (PreciseCheck.h).
#pragma once

#include <optional>

#include "solver/NewtonSystem.h"
#include "solver/PreciseCheck.h"

namespace tarnivel::precise {

struct NewtonResult {
  bool converged = false;  // and checked, unless loose
  bool loose = false;      // ended at the loose step asked for, not checked
  int steps = 0;
  PreciseCheck check;
  StepDerivatives B{};  // at the last point where the Jacobian was evaluated
};

// Damped Newton's method from p, ending with a checked result in p.
//
// The Jacobian costs a pass of dual numbers, about four residuals, so its
// factors are kept while they serve: a step that the line search takes in
// full and that at least halves the residual keeps them for the next step
// (a chord step); otherwise the Jacobian is evaluated afresh.  A stale
// Jacobian that yields no acceptable step is replaced before giving up.
//
// `kept`, when given, carries the factors of the last Jacobian from one solve
// to the next on a nearby system (the thermal model's alternation, whose
// systems differ by the temperatures alone): a solve that finds them starts
// with chord steps on them instead of a fresh Jacobian (B is then theirs),
// and a converged solve leaves its own there.
//
// `looseStep` > 0 ends the solve sooner, for a system that is itself still
// approximate (the thermal alternation's early rounds, whose temperatures
// are still moving): the first step no larger than it (in the scaled
// unknowns) is taken unchecked, converged and loose, with the profile and its
// update pass in the state as the check leaves them.
struct KeptJacobian {
  std::optional<BandedLinearSystem> factors;
  StepDerivatives B{};
};
NewtonResult Newton(Die& die, Profile& p, KeptJacobian* kept = nullptr, double looseStep = 0.0);

// A solved die: its prepared state, the checked profile and how it was reached.
struct Solution {
  Die die;
  Profile profile{};
  NewtonResult newton;
};

}  // namespace tarnivel::precise
