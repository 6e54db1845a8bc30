// What the melt's relations share in their numerics: checked values,
// Newton's method in logarithms, Gauss-Legendre quadrature and the moments'
// parameter slopes by quadrature (the table's and the power law's).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "solver/FloatingPoint.h"

namespace tarnivel::melt {

// A relation's double value that must be finite to be used.
inline double Finite(double value) {
  if (std::isnan(value)) RaiseFault(FloatingPointFault::Kind::InvalidOperation);
  if (std::isinf(value)) RaiseFault(FloatingPointFault::Kind::Overflow);
  return value;
}

// Newton's method on s = ln tau for F(e^s) = target, with `relation(tau)`
// giving F and d ln F / d ln tau (both positive).  Quadratic convergence; it
// stops when the step no longer shrinks below a few roundings.
template <typename Relation>
double InvertInLogs(Relation&& relation, double target, double tau) {
  const double goal = std::log(target);
  double s = std::log(tau);
  for (int step = 0; step < 100; ++step) {
    const auto [value, logSlope] = relation(std::exp(s));
    const double delta = std::clamp((goal - std::log(value)) / logSlope, -20.0, 20.0);
    s += delta;
    if (std::abs(delta) <= 4.0 * std::numeric_limits<double>::epsilon() * std::max(1.0, std::abs(s))) break;
  }
  return Finite(std::exp(s));
}

// Gauss-Legendre, 5 points on [-1, 1].
inline constexpr std::array<double, 5> kNodes{-0.9061798459386640, -0.5384693101056831, 0.0, 0.5384693101056831,
                                              0.9061798459386640};
inline constexpr std::array<double, 5> kWeights{0.2369268850561891, 0.4786286704993665, 0.5688888888888889,
                                                0.4786286704993665, 0.2369268850561891};

inline constexpr double kTailLength = 40.0;  // below u the integrands fall at least as e^(1.1 u): e^-44

// ln tau, the local index and d ln tau / dtheta at u = ln gamma.
struct LawSlope {
  double t, N, dt;
};

// d ln I / dtheta and d ln J / dtheta at fixed wall stress, the wall at uw:
// I and J are int e^(k t + u) N du over u below uw (k = 2, 3) and their
// derivatives -int e^(k t + u) dt/dtheta du.  Gauss-Legendre on panels of at
// most 1/4 over the tail of kTailLength below the wall (the integrands fall
// at least as e^(1.1 (u - uw))), with a break at `kink` where the law
// changes piece.
template <typename Law>
std::pair<double, double> MomentLogSlopes(Law&& law, double uw, double kink) {
  const LawSlope wall = law(uw);
  const double scale = 2.0 * wall.t + uw;
  double I = 0.0, J = 0.0, dI = 0.0, dJ = 0.0;
  const auto add = [&](double from, double to) {
    const int panels = 1 + static_cast<int>(4.0 * (to - from));
    const double width = (to - from) / panels;
    for (int p = 0; p < panels; ++p) {
      const double middle = from + (p + 0.5) * width;
      for (int j = 0; j < 5; ++j) {
        const double u = middle + 0.5 * width * kNodes[j];
        const LawSlope l = law(u);
        const double w = 0.5 * width * kWeights[j];
        const double e2 = std::exp(2.0 * l.t + u - scale);
        const double e3 = e2 * std::exp(l.t - wall.t);
        I += w * e2 * l.N;
        dI -= w * e2 * l.dt;
        J += w * e3 * l.N;
        dJ -= w * e3 * l.dt;
      }
    }
  };
  const double from = uw - kTailLength;
  if (kink > from && kink < uw) {
    add(from, kink);
    add(kink, uw);
  } else {
    add(from, uw);
  }
  return {dI / I, dJ / J};
}

}  // namespace tarnivel::melt
