/*
 * Runs the interval formulas directly on the state's table.
 */
#include "solver/Geometry.h"

namespace tarnivel {

void DieGeometry(ModelState& state) {
  StationTable& t = state.table;
  for (int i = 1; i <= kIntervals; ++i) {
    // Follows the member order of BasicIntervalGeometry; swapped entries would still compile.
    BasicIntervalGeometry<Real&> g{t.X[i],  t.A1[i], t.L1[i],  t.Pe1[i], t.Dh1[i], t.H1[i],
                                   t.A2[i], t.L2[i], t.Pe2[i], t.Dh2[i], t.H2[i]};
    IntervalGeometry(state.input, i, g);
  }
}

}  // namespace tarnivel
