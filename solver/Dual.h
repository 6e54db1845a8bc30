// Forward-mode automatic differentiation: a value with N partial derivatives,
// carried through the solver's formulas written for any scalar.
//
// The value part of every operation is the very operation of the value type V:
// Real (FloatingPoint.h), so a formula evaluated on Dual gives, bit for bit,
// the value that the same formula gives on Real, and faults in the value are
// the same exceptions at the same operation; or FastReal (FastReal.h), the
// same doubles unchecked, for a pass watched by the fault flags.  The
// derivative parts are plain doubles by the chain rule; they are not checked
// one by one: a caller that uses them checks the finished derivatives once
// (see AllFinite) and treats a non-finite one as a fault.
//
// Constants (Real or double) mix with duals without becoming duals first, so a
// formula costs no derivative arithmetic for its constant factors.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <concepts>
#include <cstdint>

#include "solver/FastReal.h"
#include "solver/FloatingPoint.h"

namespace tarnivel {

template <typename T>
concept DualConstant = std::same_as<T, Real> || std::same_as<T, double>;

template <int N, typename V = Real>
struct Dual {
  V v;                        // the value, as the formula on V computes it
  std::array<double, N> d{};  // d(value)/d(variable k), k = 0 .. N - 1

  constexpr Dual(V value = V(0.0)) : v(value) {}  // NOLINT: constants convert implicitly
  constexpr Dual(double value) : v(value) {}      // NOLINT: so formulas read as written
  // A checked constant (the die's input, its table) in an unchecked pass.
  template <std::same_as<Real> R>
  requires(!std::same_as<V, Real>) constexpr Dual(R value) : v(value) {}  // NOLINT

  // The k-th independent variable at `value`.
  static Dual Variable(V value, int k) {
    Dual x(value);
    x.d[k] = 1.0;
    return x;
  }

  friend Dual operator-(const Dual& a) {
    Dual r(-a.v);
    for (int k = 0; k < N; ++k) r.d[k] = -a.d[k];
    return r;
  }

  friend Dual operator+(const Dual& a, const Dual& b) {
    Dual r(a.v + b.v);
    for (int k = 0; k < N; ++k) r.d[k] = a.d[k] + b.d[k];
    return r;
  }
  friend Dual operator-(const Dual& a, const Dual& b) {
    Dual r(a.v - b.v);
    for (int k = 0; k < N; ++k) r.d[k] = a.d[k] - b.d[k];
    return r;
  }
  friend Dual operator*(const Dual& a, const Dual& b) {
    Dual r(a.v * b.v);
    for (int k = 0; k < N; ++k) r.d[k] = a.d[k] * b.v.v + a.v.v * b.d[k];
    return r;
  }
  friend Dual operator/(const Dual& a, const Dual& b) {
    Dual r(a.v / b.v);
    for (int k = 0; k < N; ++k) r.d[k] = (a.d[k] - r.v.v * b.d[k]) / b.v.v;
    return r;
  }

  template <DualConstant C>
  friend Dual operator+(const Dual& a, C b) {
    Dual r = a;
    r.v = a.v + b;
    return r;
  }
  template <DualConstant C>
  friend Dual operator+(C a, const Dual& b) {
    Dual r = b;
    r.v = V(a) + b.v;
    return r;
  }
  template <DualConstant C>
  friend Dual operator-(const Dual& a, C b) {
    Dual r = a;
    r.v = a.v - b;
    return r;
  }
  template <DualConstant C>
  friend Dual operator-(C a, const Dual& b) {
    Dual r = -b;
    r.v = V(a) - b.v;
    return r;
  }
  template <DualConstant C>
  friend Dual operator*(const Dual& a, C b) {
    Dual r(a.v * b);
    const double c = V(b).v;
    for (int k = 0; k < N; ++k) r.d[k] = a.d[k] * c;
    return r;
  }
  template <DualConstant C>
  friend Dual operator*(C a, const Dual& b) {
    Dual r(V(a) * b.v);
    const double c = V(a).v;
    for (int k = 0; k < N; ++k) r.d[k] = c * b.d[k];
    return r;
  }
  template <DualConstant C>
  friend Dual operator/(const Dual& a, C b) {
    Dual r(a.v / b);
    const double c = V(b).v;
    for (int k = 0; k < N; ++k) r.d[k] = a.d[k] / c;
    return r;
  }
  template <DualConstant C>
  friend Dual operator/(C a, const Dual& b) {
    Dual r(V(a) / b.v);
    for (int k = 0; k < N; ++k) r.d[k] = -r.v.v * b.d[k] / b.v.v;
    return r;
  }

  Dual& operator+=(const Dual& b) { return *this = *this + b; }
  Dual& operator-=(const Dual& b) { return *this = *this - b; }
  Dual& operator*=(const Dual& b) { return *this = *this * b; }
  Dual& operator/=(const Dual& b) { return *this = *this / b; }

  // Branches of a formula follow the value, as they do on Real.
  template <DualConstant C>
  friend bool operator<(const Dual& a, C b) {
    return a.v < V(b);
  }
  template <DualConstant C>
  friend bool operator>(const Dual& a, C b) {
    return a.v > V(b);
  }
  template <DualConstant C>
  friend bool operator<=(const Dual& a, C b) {
    return a.v <= V(b);
  }
  template <DualConstant C>
  friend bool operator>=(const Dual& a, C b) {
    return a.v >= V(b);
  }
  friend bool operator<(const Dual& a, const Dual& b) { return a.v < b.v; }
  friend bool operator>(const Dual& a, const Dual& b) { return a.v > b.v; }
};

// |a| with the derivative of the side the value is on (+ at zero).
template <int N, typename V>
Dual<N, V> Abs(const Dual<N, V>& a) {
  return a.v < 0.0 ? -a : a;
}

// a^b for a constant exponent: the value by the program's power rules,
// the derivative b a^(b - 1) da.
template <int N, typename V>
Dual<N, V> Power(const Dual<N, V>& a, Real b) {
  Dual<N, V> r(Power(a.v, V(b)));
  double factor = 0.0;  // d(a^b)/da
  if (b.v != 0.0) {
    if (a.v.v != 0.0) {
      factor = b.v * r.v.v / a.v.v;
    } else {
      factor = b.v > 1.0 ? 0.0 : b.v == 1.0 ? 1.0 : std::nan("");  // infinite slope at a = 0
    }
  }
  for (int k = 0; k < N; ++k) r.d[k] = factor * a.d[k];
  return r;
}

// a^b for a constant base: d(a^b) = a^b ln(a) db, looked at only when b varies.
template <int N, typename V>
Dual<N, V> Power(Real a, const Dual<N, V>& b) {
  Dual<N, V> r(Power(V(a), b.v));
  bool varies = false;
  for (int k = 0; k < N; ++k) varies = varies || b.d[k] != 0.0;
  if (!varies) return r;
  const double factor = r.v.v * std::log(a.v);
  for (int k = 0; k < N; ++k) r.d[k] = factor * b.d[k];
  return r;
}

template <int N, typename V>
Dual<N, V> Power(const Dual<N, V>& a, const Dual<N, V>& b) {
  Dual<N, V> base = Power(a, Real(b.v.v));
  bool varies = false;
  for (int k = 0; k < N; ++k) varies = varies || b.d[k] != 0.0;
  if (!varies) return base;
  const double factor = base.v.v * std::log(a.v.v);
  for (int k = 0; k < N; ++k) base.d[k] += factor * b.d[k];
  return base;
}

// The elementary functions: the value by the checked function, the
// derivative by the chain rule.
template <int N, typename V>
Dual<N, V> WithSlope(V value, double slope, const Dual<N, V>& a) {
  Dual<N, V> r(value);
  for (int k = 0; k < N; ++k) r.d[k] = slope * a.d[k];
  return r;
}

template <int N, typename V>
Dual<N, V> Sqrt(const Dual<N, V>& a) {
  const V root = Sqrt(a.v);
  return WithSlope(root, 0.5 / root.v, a);
}

template <int N, typename V>
Dual<N, V> Exp(const Dual<N, V>& a) {
  const V e = Exp(a.v);
  return WithSlope(e, e.v, a);
}

template <int N, typename V>
Dual<N, V> Ln(const Dual<N, V>& a) {
  return WithSlope(Ln(a.v), 1.0 / a.v.v, a);
}

template <int N, typename V>
Dual<N, V> Cos(const Dual<N, V>& a) {
  return WithSlope(Cos(a.v), -std::sin(a.v.v), a);
}

template <int N, typename V>
Dual<N, V> ArcTan(const Dual<N, V>& a) {
  return WithSlope(ArcTan(a.v), 1.0 / (1.0 + a.v.v * a.v.v), a);
}

// The same value and derivatives to the last bit: what a formula hoisted for
// one gives for the other (FloatingPoint.h), so it need not be computed again.
template <int N, typename V>
bool SameBits(const Dual<N, V>& a, const Dual<N, V>& b) {
  if (!SameBits(a.v, b.v)) return false;
  for (int k = 0; k < N; ++k) {
    if (std::bit_cast<std::uint64_t>(a.d[k]) != std::bit_cast<std::uint64_t>(b.d[k])) return false;
  }
  return true;
}

// The derivatives with respect to the four components Q1, P1, Q2, P2 of one
// station: the precise solver's Jacobian blocks.  The formula code is
// instantiated for it beside Real; FastStationDual is the same on unchecked
// values.
using StationDual = Dual<4>;
using FastStationDual = Dual<4, FastReal>;

// The derivatives with respect to the two slot gaps of one station: a die
// body's coupling in the precise solver's Jacobian (NewtonSystem.cpp).
using GapDual = Dual<2>;
using FastGapDual = Dual<2, FastReal>;

// The derivatives with respect to one parameter of the die, carried from the
// input through the run's constants, the geometry and the steps: the
// sensitivities' right-hand sides.  The whole input is of this type then.
using ParameterDual = Dual<1>;
template <>
struct InputScalarOf<ParameterDual> {
  using type = ParameterDual;
};

template <int N, typename V>
bool AllFinite(const Dual<N, V>& a) {
  for (int k = 0; k < N; ++k) {
    if (!std::isfinite(a.d[k])) return false;
  }
  return true;
}

}  // namespace tarnivel
