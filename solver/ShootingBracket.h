// The pieces of the shooting iteration that decide where the next trial goes.
#pragma once

#include "solver/FloatingPoint.h"

namespace tarnivel {

inline constexpr double kTolerance = 1e-5;  // on |far-end flow / Qin|, strict

// The latest positive and the latest non-positive far-end flow with their
// entrance pressures.  The sentinels have the sign opposite to what each
// holder receives, so the product of the two flows is negative only once both
// have received real flows since the last reset.
struct ShootingBracket {
  Real Qpos = -1.0;
  Real Ppos = 0.0;
  Real Qneg = +1.0;
  Real Pneg = 0.0;

  void Reset() {
    Qpos = -1.0;
    Qneg = +1.0;
  }
  void Record(Real r, Real p) {
    if (r > 0.0) {
      Qpos = r;
      Ppos = p;
    } else {  // a far-end flow of exactly zero counts as non-positive
      Qneg = r;
      Pneg = p;
    }
  }
  bool SignChangeSeen() const { return Qpos * Qneg < 0.0; }
  // The zero of the line through (Ppos, Qpos) and (Pneg, Qneg).
  Real Interpolate() const {
    const Real s = (Qpos - Qneg) / (Ppos - Pneg);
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
