// Runge-Kutta-Gill step, included by MiscCalcUnit.h.
//
// Gill's storage-saving form: besides y only one accumulator q is carried
// between the stages.  The constants are the 11-digit decimal values of
// 1 - 1/sqrt2, -2 + 3/sqrt2, 2 - sqrt2, 1 + 1/sqrt2, -2 - 3/sqrt2 and
// 2 + sqrt2, used as written (not the exact surds) so that results repeat
// to the last bit.
#pragma once

namespace tarnivel {

namespace gill {
inline constexpr double kY2 = 0.29289321881;   // stage 2: weight of (k - q) in y
inline constexpr double kQ2Old = 0.12132034356; // stage 2: weight of old q in q
inline constexpr double kQ2K = 0.58578643763;   // stage 2: weight of k in q
inline constexpr double kY3 = 1.7071067812;     // stage 3: weight of (k - q) in y
inline constexpr double kQ3Old = -4.1213203436; // stage 3: weight of old q in q
inline constexpr double kQ3K = 3.4142135624;    // stage 3: weight of k in q
}  // namespace gill

template <typename System>
void RungeKuttaGillStep(int n, StateVector& y, double x, double h, System&& system) {
  const int count = n < kStateCapacity ? n : kStateCapacity;
  StateVector f{};
  StateVector k{};
  StateVector q{};
  const Real H = h;

  system(x, y, f);
  for (int j = 1; j <= count; ++j) {
    k[j] = (H * f[j]).v;
    y[j] = (Real(0.5) * k[j] + y[j]).v;
    q[j] = k[j];
  }

  double xh = (Real(0.5) * h + x).v;
  system(xh, y, f);
  for (int j = 1; j <= count; ++j) {
    k[j] = (H * f[j]).v;
    y[j] = ((Real(k[j]) - q[j]) * gill::kY2 + y[j]).v;
    q[j] = (Real(gill::kQ2Old) * q[j] + Real(gill::kQ2K) * k[j]).v;
  }

  xh = (Real(0.5) * h + x).v;
  system(xh, y, f);
  for (int j = 1; j <= count; ++j) {
    k[j] = (H * f[j]).v;
    y[j] = ((Real(k[j]) - q[j]) * gill::kY3 + y[j]).v;
    q[j] = (Real(gill::kQ3Old) * q[j] + Real(gill::kQ3K) * k[j]).v;
  }

  system((Real(x) + h).v, y, f);
  for (int j = 1; j <= count; ++j) {
    k[j] = (H * f[j]).v;
    y[j] = ((Real(k[j]) / 6.0 + y[j]) - Real(q[j]) / 3.0).v;
  }
}

}  // namespace tarnivel
