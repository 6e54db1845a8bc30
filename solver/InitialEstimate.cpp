#include "solver/InitialEstimate.h"

#include "solver/DieBody.h"
#include "solver/Melt.h"

namespace tarnivel {

Real SlotPressureDrop(const DieInput& in, Real q, Real h, Real l) {
  if (const Melt* melt = GeneralMelt(in)) {
    // tau_w = d h / (2 l) at the wall where the slot relation gives q.
    const Real halfGap = h / 2.0;
    const Real stress = melt->SlotWallAt((Abs(q) / (halfGap * halfGap)).v).stress;
    return stress * (2.0 * l) / h;
  }
  const Real n = in.PowerN;
  const Real t1 = Power(q, n);
  const Real t2 = Power(n / (2.0 * n + 1.0), n);
  const Real t3 = Power(h * h / 2.0, n) * t2 * (h / 2.0);
  const Real G = t1 / (t3 * Power(in.Gamma0, n - 1.0) / in.Eta0);  // Pa/cm across the slot
  return G * l;
}

namespace {

// A die body's gaps for the first sweep: under the estimates at every station.
void EstimatedGaps(const DieBodyStations& body, ModelState& state) {
  Column P1;
  Column P2;
  P1.fill(state.P1Guess);
  P2.fill(state.P2Guess);
  LoadedGaps<Real>(body, P1, P2, state.table.H1, state.table.H2);
}

}  // namespace

// The pressures that push the uniform share through each slot at the inlet
// end, with the exit at 0 Pa and the pressure drop along the cavities neglected.
void InitialEstimate(ModelState& state, const RunConstants& run) {
  const DieInput& in = state.input;
  StationTable& t = state.table;
  const Real q1 = t.DelQ1[1] / run.DelX;
  const Real dP1 = SlotPressureDrop(in, q1, t.H1[1], t.L1[1]);
  const Real q2 = t.DelQ2[1] / run.DelX;
  const Real dP2 = SlotPressureDrop(in, q2, t.H2[1], t.L2[1]);
  state.P1Guess = 0.0 + dP1 + dP2;
  state.P2Guess = dP2;
  t.Q1[1] = in.Qin;
  t.Q2[1] = 0.0;
  t.P1[1] = state.P1Guess;
  t.P2[1] = state.P2Guess;
  if (run.body) EstimatedGaps(*run.body, state);
}

}  // namespace tarnivel
