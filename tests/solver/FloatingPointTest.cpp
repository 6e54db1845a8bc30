#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "solver/FloatingPoint.h"

namespace tarnivel {
namespace {

using Kind = FloatingPointFault::Kind;

// Runs `f` and returns the kind of the fault it raised; fails the test when it
// raised none.
template <typename F>
Kind FaultOf(F&& f) {
  try {
    f();
  } catch (const FloatingPointFault& e) {
    return e.kind();
  }
  ADD_FAILURE() << "no FloatingPointFault raised";
  return Kind::InvalidOperation;
}

TEST(FloatingPointFault, MessagesAreTheProgramTexts) {
  EXPECT_STREQ(FloatingPointFault(Kind::InvalidOperation).what(), "Invalid floating point operation");
  EXPECT_STREQ(FloatingPointFault(Kind::DivisionByZero).what(), "Floating point division by zero");
  EXPECT_STREQ(FloatingPointFault(Kind::Overflow).what(), "Floating point overflow");
  EXPECT_EQ(FloatingPointFault(Kind::Overflow).kind(), Kind::Overflow);
}

TEST(FloatingPointFault, RaiseFaultThrowsTheKindGiven) {
  for (Kind k : {Kind::InvalidOperation, Kind::DivisionByZero, Kind::Overflow}) {
    EXPECT_EQ(FaultOf([k] { RaiseFault(k); }), k);
  }
}

// ------------------------------------------------------------------ Real

TEST(CheckedReal, OrdinaryArithmeticIsPlainDoubleArithmetic) {
  const Real a = 0.1, b = 0.2;
  EXPECT_EQ((a + b).v, 0.1 + 0.2);
  EXPECT_EQ((a - b).v, 0.1 - 0.2);
  EXPECT_EQ((a * b).v, 0.1 * 0.2);
  EXPECT_EQ((a / b).v, 0.1 / 0.2);
  EXPECT_EQ((-a).v, -0.1);
  Real sum = 1.0;
  sum += 2.5;
  EXPECT_EQ(sum.v, 3.5);
}

// a op= b gives exactly a op b, faults included.
TEST(CheckedReal, CompoundAssignmentIsTheLongForm) {
  const Real a = 0.1, b = 0.7;
  Real x = a;
  EXPECT_EQ((x -= b).v, (a - b).v);
  x = a;
  EXPECT_EQ((x *= b).v, (a * b).v);
  x = a;
  EXPECT_EQ((x /= b).v, (a / b).v);
  Real y = 1.0;
  EXPECT_EQ(FaultOf([&] { y /= 0.0; }), Kind::DivisionByZero);
  EXPECT_EQ(y.v, 1.0);  // a faulting operation stores nothing
  Real big = std::numeric_limits<double>::max();
  EXPECT_EQ(FaultOf([&] { big *= 2.0; }), Kind::Overflow);
  EXPECT_EQ(FaultOf([&] { big += big; }), Kind::Overflow);
  EXPECT_EQ(FaultOf([&] { big -= -big; }), Kind::Overflow);
}

// With both operands stored as Real, an inner operation of a mixed formula is
// checked itself: 1 + one / zero is a division by zero, not the overflow its
// infinite quotient would cause in the sum.
TEST(CheckedReal, EveryOperationOfAMixedFormulaIsChecked) {
  const Real one = 1.0, zero = 0.0;
  EXPECT_EQ(FaultOf([&] { return 1.0 + one / zero; }), Kind::DivisionByZero);
  EXPECT_EQ(FaultOf([&] { return Real(1.0) + one / zero; }), Kind::DivisionByZero);
  EXPECT_EQ(FaultOf([&] { return 2.0 * (zero / zero); }), Kind::InvalidOperation);
  EXPECT_EQ((3 * one / 2.0 + 1).v, 2.5);  // integers and literals convert
}

TEST(CheckedReal, ZeroOverZeroIsAnInvalidOperation) {
  EXPECT_EQ(FaultOf([] { return Real(0.0) / Real(0.0); }), Kind::InvalidOperation);
  EXPECT_EQ(FaultOf([] { return Real(-0.0) / Real(0.0); }), Kind::InvalidOperation);
}

TEST(CheckedReal, NonZeroOverZeroIsADivisionByZero) {
  EXPECT_EQ(FaultOf([] { return Real(1.0) / Real(0.0); }), Kind::DivisionByZero);
  EXPECT_EQ(FaultOf([] { return Real(-3.0) / Real(-0.0); }), Kind::DivisionByZero);
  EXPECT_EQ(FaultOf([] { return Real(5e-324) / Real(0.0); }), Kind::DivisionByZero);
}

TEST(CheckedReal, ResultsBeyondTheRangeOverflow) {
  const Real big = std::numeric_limits<double>::max();
  EXPECT_EQ(FaultOf([&] { return big + big; }), Kind::Overflow);
  EXPECT_EQ(FaultOf([&] { return -big - big; }), Kind::Overflow);
  EXPECT_EQ(FaultOf([&] { return big * Real(2.0); }), Kind::Overflow);
  EXPECT_EQ(FaultOf([&] { return big / Real(0.5); }), Kind::Overflow);
  // The largest finite result is no fault.
  EXPECT_EQ((big * Real(1.0)).v, big.v);
}

TEST(CheckedReal, UnderflowIsNoFault) {
  EXPECT_EQ((Real(1e-300) * Real(1e-300)).v, 0.0);
  EXPECT_EQ((Real(1e-300) / Real(1e300)).v, 0.0);
}

TEST(CheckedReal, MathFunctionsFaultOutsideTheirDomain) {
  EXPECT_EQ(FaultOf([] { return Sqrt(-1.0); }), Kind::InvalidOperation);
  EXPECT_EQ(Sqrt(0.0).v, 0.0);
  EXPECT_EQ(Sqrt(2.25).v, 1.5);
  EXPECT_EQ(FaultOf([] { return Ln(0.0); }), Kind::DivisionByZero);
  EXPECT_EQ(FaultOf([] { return Ln(-1.0); }), Kind::InvalidOperation);
  EXPECT_EQ(Ln(1.0).v, 0.0);
  EXPECT_EQ(FaultOf([] { return Exp(710.0); }), Kind::Overflow);
  EXPECT_EQ(Exp(-1000.0).v, 0.0);  // underflow
  EXPECT_EQ(Abs(-2.5).v, 2.5);
  EXPECT_DOUBLE_EQ(ArcTan(1.0).v, std::atan(1.0));
  EXPECT_DOUBLE_EQ(Cos(0.0).v, 1.0);
}

// ----------------------------------------------------------------- Power

struct PowerCase {
  double a, b, expected;
};

TEST(Power, ExactRules) {
  const PowerCase cases[] = {
      // An exponent of exactly 0 gives 1 whatever the base, 0 and negatives included.
      {0.0, 0.0, 1.0},
      {-0.0, 0.0, 1.0},
      {-7.5, 0.0, 1.0},
      {1e308, -0.0, 1.0},
      // A zero base with a positive exponent gives 0, whole or not.
      {0.0, 0.5, 0.0},
      {0.0, 3.0, 0.0},
      {0.0, 1e300, 0.0},
      // Whole exponents: repeated squaring, so negative bases are fine.
      {2.0, 10.0, 1024.0},
      {-2.0, 3.0, -8.0},
      {-2.0, 4.0, 16.0},
      {3.0, 1.0, 3.0},
      {2.0, -1.0, 0.5},
      {-2.0, -3.0, -0.125},
      {10.0, -2.0, 0.01},
      {1.0, 2147483647.0, 1.0},
      {-1.0, 2147483647.0, -1.0},
      {-1.0, -2147483647.0, -1.0},
      {0.5, 1074.0, 5e-324},  // down to the smallest subnormal, no fault
  };
  for (const PowerCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + " ^ " + std::to_string(c.b));
    EXPECT_EQ(Power(c.a, c.b).v, c.expected);
  }
}

TEST(Power, WholeExponentsUseRepeatedSquaringNotExpLn) {
  // 1.3^5 by squaring, in the order of the exponent bits 101: 1.3 * (1.3^2)^2.
  const double square = 1.3 * 1.3;
  const double bySquaring = 1.3 * (square * square);
  EXPECT_EQ(Power(1.3, 5.0).v, bySquaring);
  EXPECT_EQ(IntPower(1.3, 5).v, bySquaring);
  // exp(5 ln 1.3) differs from it in the last bit; the whole-number path must not go there.
  ASSERT_NE(std::exp(5.0 * std::log(1.3)), bySquaring);
  // A negative whole exponent is the reciprocal of the positive power.
  EXPECT_EQ(Power(1.3, -5.0).v, 1.0 / bySquaring);
  // 7^5: bits 101 -> 7 * (7^2)^2.
  EXPECT_EQ(IntPower(7.0, 5).v, 16807.0);
  // The most negative exponent has no positive counterpart in 32 bits.
  EXPECT_EQ(IntPower(-1.0, std::numeric_limits<std::int32_t>::min()).v, 1.0);
}

TEST(Power, NonWholeExponentsGoThroughExpLn) {
  EXPECT_EQ(Power(50.0, -0.5).v, std::exp(-0.5 * std::log(50.0)));
  EXPECT_EQ(Power(2.0, 0.5).v, std::exp(0.5 * std::log(2.0)));
  EXPECT_NEAR(Power(4.0, 1.5).v, 8.0, 1e-14);
  // Just beyond the 32-bit range a whole exponent is no longer applied by squaring.
  EXPECT_EQ(Power(1.0000000001, 4294967296.0).v, std::exp(4294967296.0 * std::log(1.0000000001)));
}

TEST(Power, Faults) {
  // Zero to a negative whole power: the reciprocal of 0.
  EXPECT_EQ(FaultOf([] { return Power(0.0, -2.0); }), Kind::DivisionByZero);
  EXPECT_EQ(FaultOf([] { return Power(0.0, -1.0); }), Kind::DivisionByZero);
  // Zero to a negative non-whole power: ln 0.
  EXPECT_EQ(FaultOf([] { return Power(0.0, -0.5); }), Kind::DivisionByZero);
  // A negative base with a non-whole exponent: ln of a negative number.
  EXPECT_EQ(FaultOf([] { return Power(-8.0, 1.0 / 3.0); }), Kind::InvalidOperation);
  EXPECT_EQ(FaultOf([] { return Power(-50.0, -0.5); }), Kind::InvalidOperation);
  // Results too large, on both paths.
  EXPECT_EQ(FaultOf([] { return Power(10.0, 400.0); }), Kind::Overflow);
  EXPECT_EQ(FaultOf([] { return Power(-10.0, 309.0); }), Kind::Overflow);
  EXPECT_EQ(FaultOf([] { return Power(10.0, 400.5); }), Kind::Overflow);
  EXPECT_EQ(FaultOf([] { return Power(2.0, 1e10); }), Kind::Overflow);
}

TEST(Power, FaultMessagesReachTheCaller) {
  try {
    Power(-2.0, 0.5);
    FAIL() << "no fault";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Invalid floating point operation");
  }
  try {
    Power(0.0, -0.5);
    FAIL() << "no fault";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Floating point division by zero");
  }
  try {
    Power(10.0, 1000.0);
    FAIL() << "no fault";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Floating point overflow");
  }
}

}  // namespace
}  // namespace tarnivel
