// Initial estimate: the entrance pressures the shooting iteration starts from.
#pragma once

#include "solver/FloatingPoint.h"
#include "solver/ModelState.h"
#include "solver/Rheology.h"

namespace tarnivel {

// Pressure drop (Pa) through a slot of gap h and length l (cm) carrying the
// leak q (cm2/s, per unit width): the inverse of SlotLeak.
Real SlotPressureDrop(const DieInput& input, Real q, Real h, Real l);

// P1Guess, P2Guess and station 1 of the profiles.
void InitialEstimate(ModelState& state, const RunConstants& run);

}  // namespace tarnivel
