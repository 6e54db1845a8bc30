// Post-processing: residence times, deviations and uniformity of a converged run.
#pragma once

#include "solver/FloatingPoint.h"
#include "solver/ModelState.h"
#include "solver/Rheology.h"

namespace tarnivel {

Real RmsDeviation(int count, const Column& values, Real mean);

// Residence times, deviations from the uniform share, RMS deviation and uniformity.
void PostProcess(ModelState& state, const RunConstants& run);

}  // namespace tarnivel
