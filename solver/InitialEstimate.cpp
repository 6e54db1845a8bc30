#include "MiscCalcUnit.h"

namespace tarnivel {

double SlotPressureDrop(const DieInput& in, double q, double h, double l) {
  const Real n = in.PowerN;
  const Real H = h;
  const Real t1 = Power(q, n);
  const Real t2 = Power(n / (Real(2.0) * n + 1.0), n);
  const Real t3 = Power(H * H / 2.0, n) * t2 * (H / 2.0);
  const Real G = t1 / (t3 * Power(in.Gamma0, n - 1.0) / in.Eta0);  // Pa/cm across the slot
  return (G * l).v;
}

// The pressures that push the uniform share through each slot at the inlet
// end, with the exit at 0 Pa and the pressure drop along the cavities neglected.
void InitialEstimate(ModelState& state, const RunConstants& run) {
  const DieInput& in = state.input;
  StationTable& t = state.table;
  const double q1 = (Real(t.DelQ1[1]) / run.DelX).v;
  const double dP1 = SlotPressureDrop(in, q1, t.H1[1], t.L1[1]);
  const double q2 = (Real(t.DelQ2[1]) / run.DelX).v;
  const double dP2 = SlotPressureDrop(in, q2, t.H2[1], t.L2[1]);
  state.P1Guess = (Real(0.0) + dP1 + dP2).v;
  state.P2Guess = dP2;
  t.Q1[1] = in.Qin;
  t.Q2[1] = 0.0;
  t.P1[1] = state.P1Guess;
  t.P2[1] = state.P2Guess;
}

}  // namespace tarnivel
