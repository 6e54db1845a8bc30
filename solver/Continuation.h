// Natural continuation for the precise mode: when Newton's method converges
// neither from the shooting iteration's profile nor from the assumed one, a
// path of parameters leads from the default die, solved, to the die asked for.
#pragma once

#include <optional>

#include "solver/NewtonIteration.h"

namespace tarnivel::precise {

struct Path {
  double fraction = 0.0;  // of the way from the default die, reached
  int steps = 0;          // parameter steps tried
  int newtonSteps = 0;    // over the whole path
};

// Natural continuation from the default die to `target`: each die along the
// path starts Newton's method from the scaled solution of the die before it;
// a failed parameter step is halved, an easy one doubles the next.
std::optional<Solution> FollowPath(const DieInput& target, Path& path);

}  // namespace tarnivel::precise
