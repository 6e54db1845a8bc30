// The pieces of the shooting iteration that decide where the next trial goes.
#pragma once

#include "solver/FloatingPoint.h"

namespace tarnivel {

inline constexpr double kTolerance = 1e-5;  // on |far-end flow / Qin|, strict

// The latest positive and the latest non-positive far-end flow with their
// entrance pressures.  The sentinels have the sign opposite to what each
// holder receives, so the product of the two flows is negative only once both
// have received real flows since the last reset.
//
// With `halveRetained` (the rule for a general melt) a bracket whose same end
// is replaced twice running halves the flow it keeps at the other end (the
// Illinois rule of regula falsi).  A general melt's cavity viscosities lag the
// profile by one sweep, so the far-end flow of the sweep after a long step is
// off its curve; kept as an end, such a point would hold every later
// interpolation to its side, and the trials would creep towards the zero.
struct ShootingBracket {
  Real Qpos = -1.0;
  Real Ppos = 0.0;
  Real Qneg = +1.0;
  Real Pneg = 0.0;
  bool halveRetained = false;
  // A die body's gaps lag the profile by a sweep, so one pressure can give a
  // far-end flow of each sign: with `gapsLag` the bracket then closes on that
  // pressure.  A rigid die keeps the division by the zero width, the
  // program's floating-point fault of two equal pressures.
  bool gapsLag = false;
  int lastSide = 0;  // +1 or -1: the end the latest flow replaced; 0 after a reset

  void Reset() {
    Qpos = -1.0;
    Qneg = +1.0;
    lastSide = 0;
  }
  void Record(Real r, Real p) {
    const int side = r > 0.0 ? +1 : -1;  // a far-end flow of exactly zero counts as non-positive
    if (halveRetained && side == lastSide && SignChangeSeen()) {
      if (side > 0) {
        Qneg = Qneg / 2.0;
      } else {
        Qpos = Qpos / 2.0;
      }
    }
    if (side > 0) {
      Qpos = r;
      Ppos = p;
    } else {
      Qneg = r;
      Pneg = p;
    }
    lastSide = side;
  }
  bool SignChangeSeen() const { return Qpos * Qneg < 0.0; }
  // Both ends at one pressure, with lagging gaps: closed on it.
  bool Closed() const { return gapsLag && Ppos == Pneg; }
  // The slope of the line through (Ppos, Qpos) and (Pneg, Qneg), 1/Pa of
  // flow; 0 (none) for a closed bracket.
  Real Slope() const { return Closed() ? Real(0.0) : (Qpos - Qneg) / (Ppos - Pneg); }
  // The zero of that line; a closed bracket's pressure.
  Real Interpolate() const {
    if (Closed()) return Ppos;
    const Real s = Slope();
    const Real b = Qpos - s * Ppos;
    return -b / s;
  }
};

inline bool WithinTolerance(Real r, Real Qin) { return Abs(r / Qin) < kTolerance; }

// A positive far-end flow raises the entrance pressure, a non-positive one lowers it.
inline Real StepPressure(Real p, Real r, Real guess, Real factor) {
  return r > 0.0 ? p + guess * factor : p - guess * factor;
}

}  // namespace tarnivel
