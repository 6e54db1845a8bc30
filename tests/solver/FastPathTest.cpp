// The solver's speed measures must not change a result, a fault or an
// outcome: values hoisted out of the flow derivatives and viscosity rules
// raise their faults where the formula raised them, and the unchecked first
// try of a sweep or update pass (FastReal.h) leaves the model exactly as the
// checked one does when it meets a fault.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>

#include "SolverFixtures.h"
#include "solver/FastReal.h"
#include "solver/FlowDerivatives.h"
#include "solver/MarchingSweep.h"
#include "solver/Messages.h"
#include "solver/RunSolver.h"

namespace tarnivel {
namespace {

using test::CaseWith;
using test::PrepareRun;
using test::TextChanges;
using Kind = FloatingPointFault::Kind;

// ------------------------------------------------------------ Hoisted

TEST(Hoisted, KeepsTheValueOrRaisesTheFaultAtEveryUse) {
  const Hoisted<Real> value = Hoisted<Real>::Of([] { return Real(3.0) * 2.0; });
  EXPECT_EQ(value().v, 6.0);
  for (Kind kind : {Kind::InvalidOperation, Kind::DivisionByZero, Kind::Overflow}) {
    const Hoisted<Real> faulty = Hoisted<Real>::Of([kind]() -> Real { RaiseFault(kind); });
    for (int use = 0; use < 2; ++use) {
      try {
        faulty();
        ADD_FAILURE() << "no fault at use " << use;
      } catch (const FloatingPointFault& fault) {
        EXPECT_EQ(fault.kind(), kind);
      }
    }
  }
}

// A hoisted leak coefficient that overflows fails inside the guarded slot-1
// evaluation, as Code-001, not as an unguarded overflow.
TEST(Hoisted, LeakCoefficientFailsAsTheGuardedEvaluation) {
  DieInput in;
  in.Gamma0 = 1e-320;
  in.Eta0 = 1e-150;
  StationContext c;
  c.H1 = c.H2 = 0.04;
  c.L1 = c.L2 = 2.5;
  c.N_S1 = c.N_S2 = 0.5;
  c.A1 = c.A2 = c.Pe1 = c.Pe2 = 1.0;
  StateVector y{};
  y[2] = 1000.0;
  StateVector dydx{};
  try {
    FlowDerivatives(in, c, 0.0, y, dydx);
    ADD_FAILURE() << "no failure";
  } catch (const GuardedEvaluationFailure& failure) {
    EXPECT_EQ(failure.kind(), GuardedEvaluationFailure::Kind::Code001);
  }
}

// ------------------------------------------------- outcomes of whole runs

struct OutcomeCase {
  TextChanges changes;
  Outcome kind;
  std::string_view message;
  int sweeps;
  const char* hazard;  // which hoisted value the case leans on
};

class OutcomeOfHoistingHazards : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(OutcomeOfHoistingHazards, IsThatOfTheFormulasAsWritten) {
  const OutcomeCase& c = GetParam();
  ModelState state = CaseWith(c.changes);
  const SolverOutcome outcome = RunSolver(state);
  EXPECT_EQ(outcome.kind, c.kind) << c.hazard;
  EXPECT_EQ(outcome.message, c.message) << c.hazard;
  EXPECT_EQ(outcome.sweeps, c.sweeps) << c.hazard;
}

using K = Outcome;
INSTANTIATE_TEST_SUITE_P(
    Table, OutcomeOfHoistingHazards,
    ::testing::Values(
        OutcomeCase{{{"Gamma0", "1e-320"}, {"Eta0", "1e-150"}}, K::Code001, kCode001Message, 0, "leak coefficient"},
        OutcomeCase{{{"L2", "0"}}, K::Code002, kCode002Message, 0, "slot-2 leak terms"},
        OutcomeCase{{{"Rho", "1e300"}, {"Alpha1", "1e10"}},
                    K::FloatingPointFault,
                    kOverflowMessage,
                    0,
                    "cavity-1 inertia factor"},
        OutcomeCase{{{"Rho", "1e300"}, {"Alpha2", "1e10"}},
                    K::FloatingPointFault,
                    kOverflowMessage,
                    0,
                    "cavity-2 inertia factor"},
        OutcomeCase{{{"Ain1", "1e120"}}, K::FloatingPointFault, kOverflowMessage, 0, "8 A1^3"},
        OutcomeCase{{{"A2", "1e120"}}, K::FloatingPointFault, kOverflowMessage, 0, "8 A2^3"},
        OutcomeCase{{{"A2", "1e-170"}}, K::FloatingPointFault, kInvalidOperationMessage, 0, "A2^2 underflowing"},
        OutcomeCase{{{"Qin", "1e200"}}, K::FloatingPointFault, kOverflowMessage, 0, "unchecked sweep's fallback"},
        OutcomeCase{{{"Eta0", "-10"}}, K::NotConverged, kNotConvergedMessage, 50, "negative leak coefficient"},
        OutcomeCase{{{"PowerN", "2"}}, K::Converged, "", 5, "whole exponent 1/n"}));

// ------------------------------------------- unchecked first tries

// A fault in interval 50 leaves stations 2 to 50 swept, the later ones as
// they were, and the context of interval 50: as the checked sweep leaves them.
TEST(FastPath, SweepFaultLeavesTheTableAsTheCheckedSweep) {
  ModelState state = CaseWith();
  const RunConstants run = PrepareRun(state);
  ModelState reference = state;
  MarchingSweep(reference, run);

  for (int i = 51; i <= kStations; ++i) state.table.Q1[i] = -7.0;
  state.table.APP_VIS_C1[50] = 1e308;  // the cavity-1 friction overflows
  try {
    MarchingSweep(state, run);
    ADD_FAILURE() << "no fault";
  } catch (const FloatingPointFault& fault) {
    EXPECT_EQ(fault.kind(), Kind::Overflow);
  }
  for (int i = 2; i <= 50; ++i) EXPECT_EQ(state.table.Q1[i], reference.table.Q1[i]) << i;
  for (int i = 51; i <= kStations; ++i) EXPECT_EQ(state.table.Q1[i].v, -7.0) << i;
  EXPECT_EQ(state.context.APP_VIS_C1.v, 1e308);
  EXPECT_EQ(state.context.A1, state.table.A1[50]);
}

// The sweep of the die's own law runs on flow terms compiled without the
// general relations (MeltScope::OwnLaw).  At every station of a run, with
// either sign of each slot's pressure difference, they give the doubles of
// the checked terms the checked sweep uses, for a whole exponent 1/n (the
// default die: repeated squaring) and for any other (exp and ln).
TEST(FastPath, OwnLawFlowTermsGiveTheCheckedDerivatives) {
  for (const char* n : {"0.5", "0.37"}) {
    ModelState state = CaseWith({{"PowerN", n}});
    PrepareRun(state);
    const StationTable& t = state.table;
    FlowTerms checked(state.input);
    BasicFlowTerms<FastReal, MeltScope::OwnLaw> fast(state.input);
    for (int i = 1; i <= kIntervals; ++i) {
      checked.SetStation(ContextOf(t, i));
      fast.SetStation(ContextAs<FastReal>(t, i));
      const double P1 = t.P1[1].v * (1.0 - 0.009 * i);
      for (const auto& [p1, p2] : {std::pair{P1, 0.3 * P1}, std::pair{0.3 * P1, P1}, std::pair{P1, -0.2 * P1}}) {
        const std::array<double, 5> values{0.0, 0.5 * t.Q1[1].v, p1, 0.1 * t.Q1[1].v, p2};
        StateVector y{};
        BasicStateVector<FastReal> fy{};
        for (int j = 1; j <= 4; ++j) {
          y[j] = values[j];
          fy[j] = values[j];
        }
        StateVector dydx{};
        BasicStateVector<FastReal> fdydx{};
        FlowDerivatives(checked, y, dydx);
        FlowDerivatives(fast, fy, fdydx);
        for (int j = 1; j <= 4; ++j) EXPECT_EQ(fdydx[j].v, dydx[j].v) << "n " << n << ", interval " << i << ", dy" << j;
      }
    }
  }
}

// A zero leak flow at interval 30 makes the slot viscosity divide by zero
// (0^(n - 1) with n < 1): the intervals before it are updated, interval 30
// up to that formula, and the rest is as it was.
TEST(FastPath, UpdateFaultLeavesTheTableAsTheCheckedPass) {
  ModelState state = CaseWith();
  const RunConstants run = PrepareRun(state);
  MarchingSweep(state, run);
  StationTable& t = state.table;
  t.Q1[31] = t.Q1[30];
  const StationTable before = t;
  try {
    UpdatePass(state, run);
    ADD_FAILURE() << "no fault";
  } catch (const FloatingPointFault& fault) {
    EXPECT_EQ(fault.kind(), Kind::DivisionByZero);
  }
  EXPECT_EQ(t.DelQ1[29], t.Q1[29] - t.Q1[30]);
  EXPECT_NE(t.VIS_S2[29], before.VIS_S2[29]);
  EXPECT_EQ(t.DelQ1[30].v, 0.0);
  EXPECT_EQ(t.SR_S1[30].v, 0.0);
  EXPECT_EQ(t.VIS_S1[30], before.VIS_S1[30]);
  EXPECT_EQ(t.DelQ2[30], t.DelQ1[30] + t.Q2[30] - t.Q2[31]);  // both leak flows come before the rules
  EXPECT_EQ(t.APP_SR_C2[30], before.APP_SR_C2[30]);
  for (int i = 31; i <= kIntervals; ++i) {
    EXPECT_EQ(t.DelQ1[i], before.DelQ1[i]) << i;
    EXPECT_EQ(t.APP_VIS_C2[i], before.APP_VIS_C2[i]) << i;
  }
}

// The flags the unchecked arithmetic is judged by: raised by each fault,
// not by ordinary rounding or underflow, and put back as they were found.
TEST(FaultWatch, SeesEachFaultAndRestoresTheFlags) {
  if constexpr (!FaultWatch::available) GTEST_SKIP() << "no fault flags on this machine";
  const auto raisedBy = [](double a, double b, FastReal (*op)(FastReal, FastReal)) {
    volatile double opaqueA = a;  // operands the compiler cannot fold
    volatile double opaqueB = b;
    FaultWatch watch;
    op(opaqueA, opaqueB);
    return watch.Raised();
  };
  const auto mul = [](FastReal a, FastReal b) { return a * b; };
  const auto div = [](FastReal a, FastReal b) { return a / b; };
  const auto sub = [](FastReal a, FastReal b) { return a - b; };
  EXPECT_TRUE(raisedBy(1e200, 1e200, mul));     // overflow
  EXPECT_TRUE(raisedBy(1.0, 0.0, div));         // division by zero
  EXPECT_TRUE(raisedBy(0.0, 0.0, div));         // invalid
  EXPECT_FALSE(raisedBy(0.1, 0.3, div));        // inexact only
  EXPECT_FALSE(raisedBy(1e-200, 1e-200, mul));  // underflow only
  EXPECT_FALSE(raisedBy(1e300, 1e300, sub));
  {
    FaultWatch outer;
    EXPECT_TRUE(raisedBy(1e200, 1e200, mul));
    EXPECT_FALSE(outer.Raised());  // the inner watch put back the cleared flags
  }
  {
    FaultWatch watch;
    volatile double zero = 0.0;
    EXPECT_TRUE(Ln(FastReal(zero)).v < 0.0);
    EXPECT_TRUE(watch.Raised());
  }
}

}  // namespace
}  // namespace tarnivel
