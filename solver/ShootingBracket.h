// The pieces of the shooting iteration that decide where the next trial goes.
#pragma once

#include "FloatingPoint.h"

namespace tarnivel {

inline constexpr double kTolerance = 1e-5;  // on |far-end flow / Qin|, strict

// The latest positive and the latest non-positive far-end flow with their
// entrance pressures.  The sentinels have the sign opposite to what each
// holder receives, so the product of the two flows is negative only once both
// have received real flows since the last reset.
struct ShootingBracket {
  double Qpos = -1.0;
  double Ppos = 0.0;
  double Qneg = +1.0;
  double Pneg = 0.0;

  void Reset() {
    Qpos = -1.0;
    Qneg = +1.0;
  }
  void Record(double r, double p) {
    if (r > 0.0) {
      Qpos = r;
      Ppos = p;
    } else {  // a far-end flow of exactly zero counts as non-positive
      Qneg = r;
      Pneg = p;
    }
  }
  bool SignChangeSeen() const { return Real(Qpos) * Qneg < 0.0; }
  // The zero of the line through (Ppos, Qpos) and (Pneg, Qneg).
  double Interpolate() const {
    const double s = ((Real(Qpos) - Qneg) / (Real(Ppos) - Pneg)).v;
    const double b = (Real(Qpos) - Real(s) * Ppos).v;
    return (-Real(b) / s).v;
  }
};

inline bool WithinTolerance(double r, double Qin) { return Abs(Real(r) / Qin) < kTolerance; }

// A positive far-end flow raises the entrance pressure, a non-positive one lowers it.
inline double StepPressure(double p, double r, double guess, double factor) {
  return r > 0.0 ? (Real(p) + Real(guess) * factor).v : (Real(p) - Real(guess) * factor).v;
}

}  // namespace tarnivel
