#include "MiscCalcUnit.h"

namespace tarnivel {

Real SlotLeak(const DieInput& in, Real h, Real l, Real n, Real d) {
  const Real g = Power(in.Gamma0, n - 1.0) / in.Eta0;
  const Real b = g * (h / 2.0) * (d / l);  // wall shear stress over consistency
  const Real r = Power(b, Real(1.0) / n);
  return r * (n / (Real(2.0) * n + 1.0) * (h * h) / 2.0);
}

namespace {

// Runs one guarded evaluation: any floating-point fault inside it means the
// case cannot be computed, reported with the evaluation's own message.
template <typename F>
Real Guarded(std::string_view failureMessage, F&& evaluation) {
  try {
    return evaluation();
  } catch (const FloatingPointFault&) {
    throw GuardedEvaluationFailure(std::string(failureMessage));
  }
}

}  // namespace

void FlowDerivatives(const DieInput& in, const StationContext& c, double /*x*/, StateVector y,
                     StateVector& dydx) {
  const Real Q1 = y[1];
  const Real P1 = y[2];
  const Real Q2 = y[3];
  const Real P2 = y[4];

  // Slot-1 leak: melt leaving cavity 1 makes dQ1/dx negative, a reversed
  // pressure difference reverses it with the same law.
  const Real dQ1dx = Guarded(kCode001Message, [&] {
    const Real d1 = P1 - P2;
    if (d1 > 0.0) return -SlotLeak(in, c.H1, c.L1, c.N_S1, d1);
    return SlotLeak(in, c.H1, c.L1, c.N_S1, Abs(d1));
  });
  dydx[1] = dQ1dx.v;

  // Cavity-1 pressure: inertia of the changing flow (0.1 turns dyn/cm2 into Pa)
  // minus wall friction along the inclined cavity.
  const Real A1 = c.A1;
  const Real Pe1 = c.Pe1;
  const Real I1 = (-Real(in.Rho) * in.Alpha1 * 2.0 * Q1) / (A1 * A1) * dydx[1] * 0.1;
  const Real F1 = (Real(c.APP_VIS_C1) * Q1 * Pe1 * Pe1 * in.Lambda1) / (Real(8.0) * A1 * A1 * A1) / Cos(in.Theta);
  dydx[2] = (I1 - F1).v;

  // Cavity-2 balance: it gains what slot 1 brings and loses what leaves
  // through slot 2 to the exit at 0 Pa.
  const Real dQ2dx = Guarded(kCode002Message, [&] {
    const Real s2 = P2 > 0.0 ? SlotLeak(in, c.H2, c.L2, c.N_S2, P2) : -SlotLeak(in, c.H2, c.L2, c.N_S2, Abs(P2));
    return -Real(dydx[1]) - s2;
  });
  dydx[3] = dQ2dx.v;

  const Real A2 = c.A2;
  const Real Pe2 = c.Pe2;
  const Real I2 = (-Real(in.Rho) * in.Alpha2 * 2.0 * Q2) / (A2 * A2) * dydx[3] * 0.1;
  const Real F2 = (Real(c.APP_VIS_C2) * Q2 * Pe2 * Pe2 * in.Lambda2) / (Real(8.0) * A2 * A2 * A2);
  dydx[4] = (I2 - F2).v;
}

}  // namespace tarnivel
