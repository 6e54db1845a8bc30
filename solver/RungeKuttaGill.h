// Integrator: one step of the Runge-Kutta-Gill method.
//
// Gill's storage-saving form: besides y only one accumulator q is carried
// between the stages.  The constants are the 11-digit decimal values of
// 1 - 1/sqrt2, -2 + 3/sqrt2, 2 - sqrt2, 1 + 1/sqrt2, -2 - 3/sqrt2 and
// 2 + sqrt2, used as written (not the exact surds) so that results repeat
// to the last bit.
//
// The stepper knows nothing of the die: it advances any state vector (an array
// of checked scalars indexed from 1, index 0 unused) with any system.
#pragma once

#include <tuple>
#include <type_traits>

#include "solver/FloatingPoint.h"

namespace tarnivel {

namespace gill {
inline constexpr double kY2 = 0.29289321881;     // stage 2: weight of (k - q) in y
inline constexpr double kQ2Old = 0.12132034356;  // stage 2: weight of old q in q
inline constexpr double kQ2K = 0.58578643763;    // stage 2: weight of k in q
inline constexpr double kY3 = 1.7071067812;      // stage 3: weight of (k - q) in y
inline constexpr double kQ3Old = -4.1213203436;  // stage 3: weight of old q in q
inline constexpr double kQ3K = 3.4142135624;     // stage 3: weight of k in q
}  // namespace gill

// Advances components 1 to n of y from x to x + h; components beyond the
// vector's capacity are left out.  `system` is called as system(x, y, dydx).
// x and h are of the scalar X: Real, or a dual when the step size carries
// derivatives.
template <typename Vector, typename X, typename System>
void RungeKuttaGillStep(int n, Vector& y, X xStart, X step, System&& system) {
  // A number given as a plain double is a checked Real here, as when it converts at the call.
  using Position = std::conditional_t<std::is_arithmetic_v<X>, Real, X>;
  const Position x = xStart;
  const Position h = step;
  constexpr int kCapacity = static_cast<int>(std::tuple_size_v<Vector>) - 1;
  const int count = n < kCapacity ? n : kCapacity;
  Vector f{};
  Vector k{};
  Vector q{};

  system(x, y, f);
  for (int j = 1; j <= count; ++j) {
    k[j] = h * f[j];
    y[j] = 0.5 * k[j] + y[j];
    q[j] = k[j];
  }

  Position xh = 0.5 * h + x;
  system(xh, y, f);
  for (int j = 1; j <= count; ++j) {
    k[j] = h * f[j];
    y[j] = (k[j] - q[j]) * gill::kY2 + y[j];
    q[j] = gill::kQ2Old * q[j] + gill::kQ2K * k[j];
  }

  xh = 0.5 * h + x;
  system(xh, y, f);
  for (int j = 1; j <= count; ++j) {
    k[j] = h * f[j];
    y[j] = (k[j] - q[j]) * gill::kY3 + y[j];
    q[j] = gill::kQ3Old * q[j] + gill::kQ3K * k[j];
  }

  system(x + h, y, f);
  for (int j = 1; j <= count; ++j) {
    k[j] = h * f[j];
    y[j] = (k[j] / 6.0 + y[j]) - q[j] / 3.0;
  }
}

}  // namespace tarnivel
