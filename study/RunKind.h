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
// judged against those sensitivities.
constexpr SolveMode DefaultSolveMode(RunKind kind) {
  return kind == RunKind::Case || kind == RunKind::Study ? SolveMode::Shooting : SolveMode::Precise;
}

}  // namespace tarnivel
