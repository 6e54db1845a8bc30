// Shooting: the iteration on the two entrance pressures until both far-end
// flows vanish.  ShootingBracket.h holds the rules for the next trial.
#pragma once

#include "solver/ModelState.h"
#include "solver/Rheology.h"

namespace tarnivel {

inline constexpr int kMaxOuterCycles = 100;

struct ShootingResult {
  bool converged = false;
  int sweeps = 0;       // trials made, each one marching sweep
  int outerCycles = 0;  // cavity-2 adjustments started, the first cycle included
};

// Adjusts P1[1] and P2[1] until both far-end flows vanish.  Fails after the
// 50th trial of one outer cycle or after kMaxOuterCycles outer cycles.
// `result` is kept up to date as the iteration goes, so it also tells how far
// a run got that ends in an exception.
void ShootingIteration(ModelState& state, const RunConstants& run, ShootingResult& result);

}  // namespace tarnivel
