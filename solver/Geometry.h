// Die geometry: the cavity and slot dimensions of every interval.
//
// Written for a die of any scalar (Real; a parameter dual for the derivatives
// of the geometry with respect to a parameter).
#pragma once

#include "solver/FloatingPoint.h"
#include "solver/ModelState.h"

namespace tarnivel {

// The cavity-1 section shrinks by a power law of the remaining width: cm2 at x cm.
template <typename T>
T CavityArea1(const BasicDieInput<T>& in, T x) {
  const T remaining = 1.0 - x / in.W;
  return in.Ain1 * Power(remaining, in.TaperGamma);
}

// The slot-1 length falls linearly from Lin1 at x = 0 to Lend1 at x = W: cm at x cm.
template <typename T>
T SlotLength1(const BasicDieInput<T>& in, T x) {
  const T fraction = (in.W - x) / in.W;
  return in.Lend1 + (in.Lin1 - in.Lend1) * fraction;
}

// The geometry of one interval: values (G = T), or references to the table's
// entries (G = Real&), which are then written one by one in this order, as
// the stage writes them.
template <typename G>
struct BasicIntervalGeometry {
  G X;  // cm, start of the interval
  G A1, L1, Pe1, Dh1, H1;
  G A2, L2, Pe2, Dh2, H2;
};

// Interval i (1 to 100) of the die, into g.
template <typename T, typename G>
void IntervalGeometry(const BasicDieInput<T>& in, int i, BasicIntervalGeometry<G>& g) {
  g.X = static_cast<double>(i - 1) * in.W / kIntervals;
  g.A1 = CavityArea1<T>(in, g.X);
  g.L1 = SlotLength1<T>(in, g.X);
  // The sections keep their shape, so the perimeter scales with the root of the area.
  g.Pe1 = Sqrt(g.A1 / in.Ain1) * in.Pein1;
  g.Dh1 = 4.0 * g.A1 / g.Pe1;
  g.H1 = in.H1;
  g.A2 = in.A2;
  g.L2 = in.L2;
  g.Pe2 = in.Pe2;
  g.Dh2 = 4.0 * g.A2 / g.Pe2;
  g.H2 = in.H2;
}

// Where station s lies across a die of width W, in W's units: (s - 1) W / 100.
// Real for the geometry stage, double for the plots of a report's columns.
template <typename S>
S StationPosition(int s, const S& W) {
  return (s - 1) * W / kIntervals;
}

// Geometry columns X, A1, L1, Pe1, Dh1, H1, A2, L2, Pe2, Dh2, H2 of intervals 1 to 100.
void DieGeometry(ModelState& state);

}  // namespace tarnivel
