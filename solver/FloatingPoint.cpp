/*
 * Turns bad results into thrown faults: Ln rejects its bad arguments first, then each function
 * here passes its library result through CheckedResult, so what comes back is finite.
 */
#include "solver/FloatingPoint.h"

#include <ostream>

#include "solver/Messages.h"

namespace tarnivel {

namespace {

std::string FaultMessage(FloatingPointFault::Kind kind) {
  switch (kind) {
    case FloatingPointFault::Kind::InvalidOperation:
      return std::string(kInvalidOperationMessage);
    case FloatingPointFault::Kind::DivisionByZero:
      return std::string(kDivisionByZeroMessage);
    case FloatingPointFault::Kind::Overflow:
      return std::string(kOverflowMessage);
  }
  // Reached only by a value outside the enumerators; without it the function could end without
  // returning.
  return std::string(kInvalidOperationMessage);
}

// Any infinity counts as an overflow here, so a caller must rule out a pole beforehand.
Real CheckedResult(double r) {
  if (std::isnan(r)) RaiseFault(FloatingPointFault::Kind::InvalidOperation);
  if (std::isinf(r)) RaiseFault(FloatingPointFault::Kind::Overflow);
  return Real(r);
}

}  // namespace

FloatingPointFault::FloatingPointFault(Kind kind) : std::runtime_error(FaultMessage(kind)), kind_(kind) {}

void RaiseFault(FloatingPointFault::Kind kind) { throw FloatingPointFault(kind); }

std::ostream& operator<<(std::ostream& out, Real x) { return out << x.v; }

Real Ln(Real x) {
  // Must precede the logarithm: log(0) is -inf, which CheckedResult would report as Overflow.
  if (x.v == 0.0) RaiseFault(FloatingPointFault::Kind::DivisionByZero);
  if (x.v < 0.0) RaiseFault(FloatingPointFault::Kind::InvalidOperation);
  return CheckedResult(std::log(x.v));
}

// Exp(710) exceeds the double range and throws, while Exp(-800) underflows to 0 and passes.
Real Exp(Real x) { return CheckedResult(std::exp(x.v)); }

Real Cos(Real x) { return CheckedResult(std::cos(x.v)); }

Real ArcTan(Real x) { return CheckedResult(std::atan(x.v)); }

}  // namespace tarnivel
