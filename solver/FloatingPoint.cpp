#include "FloatingPoint.h"

#include <limits>
#include <ostream>

#include "Messages.h"

namespace tarnivel {

namespace {

std::string FaultMessage(FloatingPointFault::Kind kind) {
  switch (kind) {
    case FloatingPointFault::Kind::InvalidOperation: return std::string(kInvalidOperationMessage);
    case FloatingPointFault::Kind::DivisionByZero: return std::string(kDivisionByZeroMessage);
    case FloatingPointFault::Kind::Overflow: return std::string(kOverflowMessage);
  }
  return std::string(kInvalidOperationMessage);
}

Real CheckedResult(double r) {
  if (std::isnan(r)) RaiseFault(FloatingPointFault::Kind::InvalidOperation);
  if (std::isinf(r)) RaiseFault(FloatingPointFault::Kind::Overflow);
  return Real(r);
}

}  // namespace

FloatingPointFault::FloatingPointFault(Kind kind) : std::runtime_error(FaultMessage(kind)), kind_(kind) {}

void RaiseFault(FloatingPointFault::Kind kind) { throw FloatingPointFault(kind); }

std::ostream& operator<<(std::ostream& out, Real x) { return out << x.v; }

Real Abs(Real x) { return Real(std::fabs(x.v)); }

Real Sqrt(Real x) {
  if (x.v < 0.0) RaiseFault(FloatingPointFault::Kind::InvalidOperation);
  return Real(std::sqrt(x.v));
}

Real Ln(Real x) {
  if (x.v == 0.0) RaiseFault(FloatingPointFault::Kind::DivisionByZero);
  if (x.v < 0.0) RaiseFault(FloatingPointFault::Kind::InvalidOperation);
  return CheckedResult(std::log(x.v));
}

Real Exp(Real x) { return CheckedResult(std::exp(x.v)); }

Real Cos(Real x) { return CheckedResult(std::cos(x.v)); }

Real ArcTan(Real x) { return CheckedResult(std::atan(x.v)); }

Real IntPower(Real a, std::int32_t k) {
  // Work on the magnitude in 64 bits so that k = INT32_MIN is no special case.
  std::int64_t remaining = k < 0 ? -static_cast<std::int64_t>(k) : k;
  Real result = 1.0;
  Real base = a;
  while (remaining > 0) {
    if (remaining & 1) result = result * base;
    remaining >>= 1;
    if (remaining > 0) base = base * base;
  }
  return k < 0 ? Real(1.0) / result : result;
}

Real Power(Real a, Real b) {
  if (b.v == 0.0) return 1.0;
  if (a.v == 0.0 && b.v > 0.0) return 0.0;
  constexpr double kMaxWhole = std::numeric_limits<std::int32_t>::max();
  if (std::trunc(b.v) == b.v && std::fabs(b.v) <= kMaxWhole) {
    return IntPower(a, static_cast<std::int32_t>(b.v));
  }
  return Exp(b * Ln(a));
}

}  // namespace tarnivel
