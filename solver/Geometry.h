// Die geometry: the cavity and slot dimensions of every interval.
#pragma once

#include "solver/FloatingPoint.h"
#include "solver/ModelState.h"

namespace tarnivel {

Real CavityArea1(const DieInput& input, Real x);  // cm2 at x cm
Real SlotLength1(const DieInput& input, Real x);  // cm at x cm

// Geometry columns X, A1, L1, Pe1, Dh1, H1, A2, L2, Pe2, Dh2, H2 of intervals 1 to 100.
void DieGeometry(ModelState& state);

}  // namespace tarnivel
