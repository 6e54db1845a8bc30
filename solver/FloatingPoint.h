// Checked floating-point arithmetic.
//
// The solver runs as if the FPU trapped invalid operations, division by zero
// and overflow: the first operation that would produce one of them throws
// FloatingPointFault at that very operation, so a fault never turns into an INF
// or NAN further down and never reaches the process as a signal.  Underflow and
// inexact results are not faults.
//
// Every value the solver stores is finite (a non-finite result throws before it
// is stored), so checking each result is enough: from finite operands, x / 0
// is the only way to a division-by-zero, 0 / 0 the only way to an invalid
// operation in the four basic operations, and any other infinity is an overflow.
#pragma once

#include <bit>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <iosfwd>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace tarnivel {

class FloatingPointFault : public std::runtime_error {
 public:
  enum class Kind { InvalidOperation, DivisionByZero, Overflow };

  explicit FloatingPointFault(Kind kind);
  Kind kind() const noexcept { return kind_; }

 private:
  Kind kind_;
};

[[noreturn]] void RaiseFault(FloatingPointFault::Kind kind);

// A double whose +, -, * and / are checked as described above.
//
// The model stores Real everywhere (inputs, columns, working values), so a
// formula's operands are Real and every operation in it is checked; a double
// literal or an integer in a formula converts implicitly, so formulas read as
// written.  There is no way back to double but `v`: a Real cannot slip into
// an unchecked double operation, and `v` marks the places where a value leaves
// the model (report, windows, batch output).
struct Real {
  double v;

  constexpr Real(double value = 0.0) : v(value) {}  // NOLINT: implicit on purpose

  friend Real operator-(Real a) { return Real(-a.v); }
  friend Real operator+(Real a, Real b) { return Checked(a.v + b.v); }
  friend Real operator-(Real a, Real b) { return Checked(a.v - b.v); }
  friend Real operator*(Real a, Real b) { return Checked(a.v * b.v); }
  friend Real operator/(Real a, Real b) {
    if (b.v == 0.0) {
      RaiseFault(a.v == 0.0 || std::isnan(a.v) ? FloatingPointFault::Kind::InvalidOperation
                                               : FloatingPointFault::Kind::DivisionByZero);
    }
    return Checked(a.v / b.v);
  }
  // a op= b is a = a op b: b is computed before the operation, as in the long form.
  Real& operator+=(Real b) { return *this = *this + b; }
  Real& operator-=(Real b) { return *this = *this - b; }
  Real& operator*=(Real b) { return *this = *this * b; }
  Real& operator/=(Real b) { return *this = *this / b; }

  friend bool operator<(Real a, Real b) { return a.v < b.v; }
  friend bool operator>(Real a, Real b) { return a.v > b.v; }
  friend bool operator<=(Real a, Real b) { return a.v <= b.v; }
  friend bool operator>=(Real a, Real b) { return a.v >= b.v; }
  friend bool operator==(Real a, Real b) { return a.v == b.v; }

  friend std::ostream& operator<<(std::ostream& out, Real x);  // the value, as a double prints

 private:
  static Real Checked(double r) {
    if (!std::isfinite(r)) {
      RaiseFault(std::isnan(r) ? FloatingPointFault::Kind::InvalidOperation : FloatingPointFault::Kind::Overflow);
    }
    return Real(r);
  }
};

// The scalar type of the formulas written once for every scalar (Real now, a
// dual number for derivatives): anything but a built-in arithmetic type, so an
// unchecked double can never be the scalar of a formula.
template <typename S>
concept Scalar = !std::is_arithmetic_v<S> && std::constructible_from<S, Real>;

// The scalar of the die's input (its parameters, the run's constants and the
// geometry) in a formula on scalar S.  The solving passes keep the input Real
// whatever S carries (FastReal, the station duals); a parameter dual (Dual.h)
// carries the input's derivatives, so there the input is S itself.
template <typename S>
struct InputScalarOf {
  using type = Real;
};
template <typename S>
using InputScalar = typename InputScalarOf<S>::type;

// The checked functions are inline: the solver calls them thousands of times
// per run, and a call costs more than most of them do.
inline Real Abs(Real x) { return Real(std::fabs(x.v)); }

// x < 0: invalid operation
inline Real Sqrt(Real x) {
  if (x.v < 0.0) RaiseFault(FloatingPointFault::Kind::InvalidOperation);
  return Real(std::sqrt(x.v));
}

Real Ln(Real x);   // x = 0: division by zero; x < 0: invalid operation
Real Exp(Real x);  // result too large: overflow
Real Cos(Real x);
Real ArcTan(Real x);

namespace detail {

// The power rules below for any checked scalar with a `v` and Exp, Ln.
template <typename S>
S IntPowerOf(S a, std::int32_t k) {
  // Work on the magnitude in 64 bits so that k = INT32_MIN is no special case.
  std::int64_t remaining = k < 0 ? -static_cast<std::int64_t>(k) : k;
  S result = 1.0;
  S base = a;
  while (remaining > 0) {
    if (remaining & 1) result = result * base;
    remaining >>= 1;
    if (remaining > 0) base = base * base;
  }
  return k < 0 ? S(1.0) / result : result;
}

template <typename S>
S PowerOf(S a, S b) {
  if (b.v == 0.0) return 1.0;
  if (a.v == 0.0 && b.v > 0.0) return 0.0;
  // Within the range, b is whole exactly when the int32 conversion keeps it
  // (the same test as trunc(b) == b, without a library call).
  constexpr double kMaxWhole = std::numeric_limits<std::int32_t>::max();
  if (std::fabs(b.v) <= kMaxWhole && static_cast<double>(static_cast<std::int32_t>(b.v)) == b.v) {
    return IntPowerOf(a, static_cast<std::int32_t>(b.v));
  }
  return Exp(b * Ln(a));
}

}  // namespace detail

// a^k for an integer k by binary powering (squaring the base only while
// exponent bits remain, so no spurious overflow after the last factor).
inline Real IntPower(Real a, std::int32_t k) { return detail::IntPowerOf(a, k); }

// a^b with the program's rules, in this order:
//  - b exactly 0 gives 1 (also for a = 0);
//  - a = 0 with b > 0 gives 0;
//  - a whole-number b with |b| <= 2147483647 is applied by repeated squaring,
//    a negative one through the reciprocal (so 0^-2 divides by zero);
//  - any other b as exp(b * ln a), so a negative a is an invalid operation.
inline Real Power(Real a, Real b) { return detail::PowerOf(a, b); }

// Whether two scalars are the same value to the last bit, so that a formula
// gives for one what it gave for the other.  A scalar type without its own
// overload never compares the same: what is hoisted for it is computed afresh.
template <typename S>
bool SameBits(const S& /*a*/, const S& /*b*/) {
  return false;
}
inline bool SameBits(Real a, Real b) { return std::bit_cast<std::uint64_t>(a.v) == std::bit_cast<std::uint64_t>(b.v); }

// A value computed ahead of the formulas that use it (once per run or per
// interval instead of at every use).  Computing it ahead must not move a
// fault: if its computation faulted, the fault is kept and raised at every
// use, where computing it in place would have raised it - inside a guarded
// evaluation it still fails as that evaluation.
template <typename T>
class Hoisted {
 public:
  Hoisted() = default;

  template <typename Formula>
  static Hoisted Of(Formula&& formula) {
    Hoisted hoisted;
    try {
      hoisted.value_ = formula();
    } catch (const FloatingPointFault& fault) {
      hoisted.faulted_ = true;
      hoisted.fault_ = fault.kind();
    }
    return hoisted;
  }

  // The value, or the fault its computation raised.
  const T& operator()() const {
    if (faulted_) RaiseFault(fault_);
    return value_;
  }

 private:
  T value_{};
  bool faulted_ = false;
  FloatingPointFault::Kind fault_ = FloatingPointFault::Kind::InvalidOperation;
};

}  // namespace tarnivel
