// Sweep: one march across the die from station 1 to station 101.
#pragma once

#include "ModelState.h"
#include "Rheology.h"

namespace tarnivel {

// The context the sweep integrates interval i with: station i's geometry,
// cavity viscosities and slot indices.
StationContext ContextOf(const StationTable& table, int i);

// Integrates stations 2 to 101 of Q1, P1, Q2, P2 from station 1.
void MarchingSweep(ModelState& state, const RunConstants& run);

}  // namespace tarnivel
