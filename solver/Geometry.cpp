#include "solver/Geometry.h"

namespace tarnivel {

// The cavity-1 section shrinks by a power law of the remaining width.
Real CavityArea1(const DieInput& in, Real x) {
  const Real remaining = 1.0 - x / in.W;
  return in.Ain1 * Power(remaining, in.TaperGamma);
}

// The slot-1 length falls linearly from Lin1 at x = 0 to Lend1 at x = W.
Real SlotLength1(const DieInput& in, Real x) {
  const Real fraction = (in.W - x) / in.W;
  return in.Lend1 + (in.Lin1 - in.Lend1) * fraction;
}

void DieGeometry(ModelState& state) {
  const DieInput& in = state.input;
  StationTable& t = state.table;
  for (int i = 1; i <= kIntervals; ++i) {
    t.X[i] = StationPosition(i, in.W);
    t.A1[i] = CavityArea1(in, t.X[i]);
    t.L1[i] = SlotLength1(in, t.X[i]);
    // The sections keep their shape, so the perimeter scales with the root of the area.
    t.Pe1[i] = Sqrt(t.A1[i] / in.Ain1) * in.Pein1;
    t.Dh1[i] = 4.0 * t.A1[i] / t.Pe1[i];
    t.H1[i] = in.H1;
    t.A2[i] = in.A2;
    t.L2[i] = in.L2;
    t.Pe2[i] = in.Pe2;
    t.Dh2[i] = 4.0 * t.A2[i] / t.Pe2[i];
    t.H2[i] = in.H2;
  }
}

}  // namespace tarnivel
