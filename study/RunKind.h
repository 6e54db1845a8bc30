// The kinds of run every front end offers, and the one place that decides how
// each solves its dies when the user does not say.
#pragma once

#include "solver/SolveMode.h"

namespace tarnivel {

enum class RunKind {
  Case,          // one die
  Study,         // a grid or a list of cases
  Optimisation,  // the design optimiser, on a point or over a window
  Window,        // the die at every point of an operating window
  Sensitivity,   // the derivatives of one die
  Tolerance,     // a Monte Carlo of one die within tolerances
};

// A case and a study run as the window's OK button does, in shooting mode.
// The others are precise: the optimiser needs an objective free of the
// shooting iteration's tolerance noise, a window compares points to rounding,
// the sensitivities come from the Newton system, and a tolerance study is
// judged against those sensitivities.  With a material (a general law or
// not) a case and a study are precise too: Newton's method from the assumed
// profile costs a general law 2 to 3 times the die's own law, the shooting
// iteration 5 to 16 times (its sweeps lag behind the law's cavity viscosity).
constexpr SolveMode DefaultSolveMode(RunKind kind, bool material = false) {
  return (kind == RunKind::Case || kind == RunKind::Study) && !material ? SolveMode::Shooting : SolveMode::Precise;
}

}  // namespace tarnivel
