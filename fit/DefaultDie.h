// Whether a fitted law solves the default die: a material file tarnivel-fit
// writes should be one the die can be solved with at its own reference
// temperature, in both modes.
#pragma once

#include <string>
#include <vector>

#include "solver/MeltLaw.h"

namespace tarnivel {

// The default die (every parameter at its default) with `law` at its
// reference temperature, solved in shooting and in precise mode: a sentence
// per mode that fails, with the solver's outcome and message; none when both
// converge.
std::vector<std::string> DefaultDieProblems(const MeltLaw& law);

}  // namespace tarnivel
