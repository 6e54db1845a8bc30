// Sweep: one march across the die from station 1 to station 101.
#pragma once

#include "solver/ModelState.h"
#include "solver/Rheology.h"

namespace tarnivel {

// The context the sweep integrates interval i with: station i's geometry,
// cavity viscosities and slot indices, as constants of the scalar S.
template <Scalar S>
BasicStationContext<S> ContextAs(const StationTable& t, int i) {
  BasicStationContext<S> c;
  c.H1 = t.H1[i];
  c.L1 = t.L1[i];
  c.APP_VIS_C1 = t.APP_VIS_C1[i];
  c.A1 = t.A1[i];
  c.Pe1 = t.Pe1[i];
  c.N_S1 = t.N_S1[i];
  c.H2 = t.H2[i];
  c.L2 = t.L2[i];
  c.APP_VIS_C2 = t.APP_VIS_C2[i];
  c.A2 = t.A2[i];
  c.Pe2 = t.Pe2[i];
  c.N_S2 = t.N_S2[i];
  return c;
}

// The same on checked arithmetic.
StationContext ContextOf(const StationTable& table, int i);

// Integrates stations 2 to 101 of Q1, P1, Q2, P2 from station 1.
void MarchingSweep(ModelState& state, const RunConstants& run);

// The same with the thermal model (Thermal.h): each interval's slots at
// their temperatures' shifts (state.heat); the cavities' are in the
// viscosities of the table.
void ThermalMarchingSweep(ModelState& state, const RunConstants& run);

}  // namespace tarnivel
