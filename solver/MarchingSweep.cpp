#include "MarchingSweep.h"

#include "FlowDerivatives.h"
#include "RungeKuttaGill.h"

namespace tarnivel {

StationContext ContextOf(const StationTable& t, int i) {
  StationContext c;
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

// Interval i is integrated entirely with the geometry and viscosities of its
// first station; the state passes to the next interval through the table.
void MarchingSweep(ModelState& state, const RunConstants& run) {
  StationTable& t = state.table;
  const auto flow = [&state](Real x, const StateVector& y, StateVector& dydx) {
    FlowDerivatives(state.input, state.context, x, y, dydx);
  };
  for (int i = 1; i <= kIntervals; ++i) {
    state.context = ContextOf(t, i);
    StateVector y{};
    y[1] = t.Q1[i];
    y[2] = t.P1[i];
    y[3] = t.Q2[i];
    y[4] = t.P2[i];
    RungeKuttaGillStep(4, y, t.X[i], run.DelX, flow);
    t.Q1[i + 1] = y[1];
    t.P1[i + 1] = y[2];
    t.Q2[i + 1] = y[3];
    t.P2[i + 1] = y[4];
  }
}

}  // namespace tarnivel
