#include "FlowDerivatives.h"

#include <string>

#include "Messages.h"

namespace tarnivel {

namespace {

std::string_view GuardedFailureMessage(GuardedEvaluationFailure::Kind kind) {
  return kind == GuardedEvaluationFailure::Kind::Code001 ? kCode001Message : kCode002Message;
}

// Runs one guarded evaluation: any floating-point fault inside it means the
// case cannot be computed, reported as the evaluation's own failure.
template <typename F>
auto Guarded(GuardedEvaluationFailure::Kind failure, F&& evaluation) {
  try {
    return evaluation();
  } catch (const FloatingPointFault&) {
    throw GuardedEvaluationFailure(failure);
  }
}

}  // namespace

GuardedEvaluationFailure::GuardedEvaluationFailure(Kind kind)
    : std::runtime_error(std::string(GuardedFailureMessage(kind))), kind_(kind) {}

template <Scalar S>
S SlotLeak(const DieInput& in, S h, S l, S n, S d) {
  const S g = Power(in.Gamma0, n - 1.0) / in.Eta0;
  const S b = g * (h / 2.0) * (d / l);  // wall shear stress over consistency
  const S r = Power(b, 1.0 / n);
  return r * (n / (2.0 * n + 1.0) * (h * h) / 2.0);
}

template <Scalar S>
void FlowDerivatives(const DieInput& in, const BasicStationContext<S>& c, Real /*x*/, BasicStateVector<S> y,
                     BasicStateVector<S>& dydx) {
  using Failure = GuardedEvaluationFailure::Kind;
  const S Q1 = y[1];
  const S P1 = y[2];
  const S Q2 = y[3];
  const S P2 = y[4];

  // Slot-1 leak: melt leaving cavity 1 makes dQ1/dx negative, a reversed
  // pressure difference reverses it with the same law.
  dydx[1] = Guarded(Failure::Code001, [&]() -> S {
    const S d1 = P1 - P2;
    if (d1 > 0.0) return -SlotLeak(in, c.H1, c.L1, c.N_S1, d1);
    return SlotLeak(in, c.H1, c.L1, c.N_S1, Abs(d1));
  });

  // Cavity-1 pressure: inertia of the changing flow (0.1 turns dyn/cm2 into Pa)
  // minus wall friction along the inclined cavity.
  const S A1 = c.A1;
  const S Pe1 = c.Pe1;
  const S I1 = (-in.Rho * in.Alpha1 * 2.0 * Q1) / (A1 * A1) * dydx[1] * 0.1;
  const S F1 = (c.APP_VIS_C1 * Q1 * Pe1 * Pe1 * in.Lambda1) / (8.0 * A1 * A1 * A1) / Cos(in.Theta);
  dydx[2] = I1 - F1;

  // Cavity-2 balance: it gains what slot 1 brings and loses what leaves
  // through slot 2 to the exit at 0 Pa.
  dydx[3] = Guarded(Failure::Code002, [&]() -> S {
    const S s2 = P2 > 0.0 ? SlotLeak(in, c.H2, c.L2, c.N_S2, P2) : -SlotLeak(in, c.H2, c.L2, c.N_S2, Abs(P2));
    return -dydx[1] - s2;
  });

  const S A2 = c.A2;
  const S Pe2 = c.Pe2;
  const S I2 = (-in.Rho * in.Alpha2 * 2.0 * Q2) / (A2 * A2) * dydx[3] * 0.1;
  const S F2 = (c.APP_VIS_C2 * Q2 * Pe2 * Pe2 * in.Lambda2) / (8.0 * A2 * A2 * A2);
  dydx[4] = I2 - F2;
}

template Real SlotLeak<Real>(const DieInput&, Real, Real, Real, Real);
template void FlowDerivatives<Real>(const DieInput&, const StationContext&, Real, StateVector, StateVector&);

}  // namespace tarnivel
