#include "solver/PostProcess.h"

namespace tarnivel {

void PostProcess(ModelState& state, const RunConstants& run) {
  const DieInput& in = state.input;
  StationTable& t = state.table;
  const Real DelX = run.DelX;
  GeneralSlotColumns(state, run);

  // Cavity-1 travel time to the middle of each interval, along the inclined cavity.
  Real T = 0.0;
  for (int i = 1; i <= kIntervals; ++i) {
    const Real v = t.Q1[i] / t.A1[i];
    const Real dt = DelX / (Cos(in.Theta) * v);
    T += dt;
    t.RTime[i] = T - dt / 2.0;
  }
  // Crossing slot 1 at the computed leak.
  for (int i = 1; i <= kIntervals; ++i) {
    const Real u = t.DelQ1[i] / (DelX * t.H1[i]);
    t.RTime[i] += t.L1[i] / u;
  }
  // Cavity 2 and slot 2 at the uniform share: their volume per interval over Qin / 100.
  for (int i = 1; i <= kIntervals; ++i) {
    const Real q = in.Qin / kIntervals;
    const Real tc = DelX * in.A2 / q;
    const Real ts = DelX * t.L2[i] * t.H2[i] / q;
    const Real cavityAndSlot2 = ts + tc;
    t.RTime[i] += cavityAndSlot2;
  }
  for (int i = 1; i <= kIntervals; ++i) t.Q_DIFF1[i] = (t.DelQ1[i] / (in.Qin / kIntervals) - 1.0) * 100.0;
  for (int i = 1; i <= kIntervals; ++i) t.Q_DIFF2[i] = (t.DelQ2[i] / (in.Qin / kIntervals) - 1.0) * 100.0;
  ExitEvenness<Real>(t.DelQ2, state.DelQ2Rms, state.Uniformity);
}

}  // namespace tarnivel
