// Die geometry: the cavity and slot dimensions of every interval.
#pragma once

#include "solver/FloatingPoint.h"
#include "solver/ModelState.h"

namespace tarnivel {

Real CavityArea1(const DieInput& input, Real x);  // cm2 at x cm
Real SlotLength1(const DieInput& input, Real x);  // cm at x cm

// Where station s lies across a die of width W, in W's units: (s - 1) W / 100.
// Real for the geometry stage, double for the plots of a report's columns.
template <typename S>
S StationPosition(int s, const S& W) {
  return (s - 1) * W / kIntervals;
}

// Geometry columns X, A1, L1, Pe1, Dh1, H1, A2, L2, Pe2, Dh2, H2 of intervals 1 to 100.
void DieGeometry(ModelState& state);

}  // namespace tarnivel
