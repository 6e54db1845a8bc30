// Precise mode: multiple shooting with Newton's method on the discrete model.
#include <gtest/gtest.h>

#include <boost/numeric/odeint.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "SolverFixtures.h"
#include "report/FormatReal.h"
#include "report/Report.h"
#include "solver/BandedLinearSystem.h"
#include "solver/Dual.h"
#include "solver/FlowDerivatives.h"
#include "solver/MarchingSweep.h"
#include "solver/Messages.h"
#include "solver/PostProcess.h"
#include "solver/PreciseSolver.h"
#include "solver/RunSolver.h"
#include "solver/RungeKuttaGill.h"

namespace tarnivel {
namespace {

using test::CaseWith;
using test::PrepareRun;
using test::RelativelyNear;
using test::TextChanges;

// A die solved by one of the two modes: the state it leaves and its outcome.
template <typename Outcome>
struct Solved {
  ModelState state;
  Outcome outcome;
};

template <typename Outcome>
Solved<Outcome> SolveWith(Outcome (*solver)(ModelState&), const TextChanges& changes) {
  Solved<Outcome> solved{CaseWith(changes), {}};
  solved.outcome = solver(solved.state);
  return solved;
}

Solved<PreciseOutcome> SolvePrecisely(const TextChanges& changes) { return SolveWith(RunPreciseSolver, changes); }
Solved<SolverOutcome> Shoot(const TextChanges& changes) { return SolveWith(RunSolver, changes); }

std::string Printed(Real value, int precision, int digits) {
  return FormatReal(value.v, FloatFormat::Fixed, precision, digits);
}

StateVector StationOf(const StationTable& t, int s) {
  StateVector y{};
  y[1] = t.Q1[s];
  y[2] = t.P1[s];
  y[3] = t.Q2[s];
  y[4] = t.P2[s];
  return y;
}

// Checks the state a converged precise run leaves, from scratch: the update
// rules applied to its profile give back its coefficient columns, every
// interval's step reproduces the next station to a few roundings, the far end
// is closed, and the exit leaks add up to Qin.
void ExpectSelfConsistent(const ModelState& solved) {
  ModelState again = solved;
  const RunConstants run = ComputeRunConstants(again.input);
  UpdatePass(again, run);
  const StationTable& t = solved.table;
  for (int i = 1; i <= kIntervals; ++i) {
    ASSERT_EQ(again.table.APP_VIS_C1[i].v, t.APP_VIS_C1[i].v) << "interval " << i;
    ASSERT_EQ(again.table.APP_VIS_C2[i].v, t.APP_VIS_C2[i].v) << "interval " << i;
    ASSERT_EQ(again.table.DelQ2[i].v, t.DelQ2[i].v) << "interval " << i;
  }
  const Real Qin = solved.input.Qin;
  const std::array<Real, 4> scale{Qin, solved.P1Guess, Qin, solved.P1Guess};
  double worst = 0.0;  // relative to the die's own scales
  for (int i = 1; i <= kIntervals; ++i) {
    const StationContext c = ContextOf(t, i);
    StateVector y = StationOf(t, i);
    const auto flow = [&](Real x, const StateVector& v, StateVector& d) { FlowDerivatives(solved.input, c, x, v, d); };
    RungeKuttaGillStep(4, y, t.X[i], run.DelX, flow);
    const StateVector next = StationOf(t, i + 1);
    for (int k = 1; k <= 4; ++k) worst = std::max(worst, std::abs(((y[k] - next[k]) / scale[k - 1]).v));
    if (i == kIntervals) {
      EXPECT_LT(std::abs((y[1] / Qin).v), 1e-12);
      EXPECT_LT(std::abs((y[3] / Qin).v), 1e-12);
    }
  }
  EXPECT_LT(worst, 1e-13);
  Real exit = 0.0;
  for (int i = 1; i <= kIntervals; ++i) exit += t.DelQ2[i];
  EXPECT_TRUE(RelativelyNear(exit.v, Qin.v, 1e-13));
}

// ------------------------------------------------------------ default die

TEST(PreciseSolver, DefaultDie) {
  Solved<PreciseOutcome> precise = SolvePrecisely({});
  const PreciseOutcome& out = precise.outcome;
  ASSERT_TRUE(out.converged()) << out.message;
  EXPECT_TRUE(out.message.empty());
  EXPECT_EQ(out.start, PreciseStart::ShootingProfile);
  EXPECT_LE(out.newtonSteps, 3);
  EXPECT_TRUE(out.shooting.converged());

  EXPECT_NEAR(precise.state.table.P1[1].v, 133196.59, 0.005);
  EXPECT_NEAR(precise.state.Uniformity.v, 0.9975080, 5e-8);
  EXPECT_LE(out.check.maxIntervalMismatchUlps, 16.0);
  ExpectSelfConsistent(precise.state);

  // The report prints the same rounded figures as the shooting iteration's,
  // in the same format.
  EXPECT_EQ(Printed(precise.state.table.P1[1] / 1000000.0, 7, 3), "0.133");
  EXPECT_EQ(Printed(precise.state.Uniformity, 6, 4), "0.9975");
  const std::size_t lines = InputSectionLines(precise.state.input).size() + ResultLines(precise.state).size();
  EXPECT_EQ(lines, static_cast<std::size_t>(kReportLines));

  // A well-behaved die: errors barely grow, the steps are far from the
  // stability limit.
  EXPECT_LT(out.diagnostics.growthFactor, 100.0);
  EXPECT_GT(out.diagnostics.growthFactor, 1.0);
  EXPECT_LT(out.diagnostics.maxStepStiffness, 0.1);
  EXPECT_FALSE(out.diagnostics.discretisationUnreliable());
}

// Every column the report prints comes from the solved profile as a converged
// shooting run would make it: the precise state post-processed again by the
// stages gives the same numbers.
TEST(PreciseSolver, ResultColumnsAreThoseOfTheStages) {
  Solved<PreciseOutcome> precise = SolvePrecisely({{"A2", "0.3"}});
  ASSERT_TRUE(precise.outcome.converged()) << precise.outcome.message;
  ModelState again = precise.state;
  const RunConstants run = ComputeRunConstants(again.input);
  DieGeometry(again);
  UpdatePass(again, run);
  PostProcess(again, run);
  EXPECT_EQ(ResultLines(again), ResultLines(precise.state));
  EXPECT_EQ(again.Uniformity.v, precise.state.Uniformity.v);
}

// ------------------------------------------------ dies the seed converges on

struct ConvergingDie {
  const char* name;
  TextChanges changes;
};

void PrintTo(const ConvergingDie& die, std::ostream* out) { *out << die.name; }

class PreciseAgreesWithShooting : public ::testing::TestWithParam<ConvergingDie> {};

TEST_P(PreciseAgreesWithShooting, AsCloselyAsTheShootingToleranceAllows) {
  const Solved<SolverOutcome> shot = Shoot(GetParam().changes);
  ASSERT_TRUE(shot.outcome.converged()) << "the shooting iteration is meant to converge here";
  Solved<PreciseOutcome> precise = SolvePrecisely(GetParam().changes);
  ASSERT_TRUE(precise.outcome.converged()) << precise.outcome.message;
  EXPECT_EQ(precise.outcome.start, PreciseStart::ShootingProfile);
  EXPECT_LE(precise.outcome.newtonSteps, 4);
  EXPECT_TRUE(RelativelyNear(precise.state.table.P1[1].v, shot.state.table.P1[1].v, 1e-3));
  EXPECT_NEAR(precise.state.Uniformity.v, shot.state.Uniformity.v, 2e-4);
  ExpectSelfConsistent(precise.state);
}

INSTANTIATE_TEST_SUITE_P(Dies, PreciseAgreesWithShooting,
                         ::testing::Values(ConvergingDie{"Default", {}}, ConvergingDie{"Qin300", {{"Qin", "300"}}},
                                           ConvergingDie{"Qin3000", {{"Qin", "3000"}}},
                                           ConvergingDie{"Taper05", {{"TaperGamma", "0.5"}}},
                                           ConvergingDie{"WideDie", {{"W", "120"}, {"Ain1", "6"}}},
                                           ConvergingDie{"ThinSlot2", {{"H2", "0.025"}, {"L2", "4"}}},
                                           ConvergingDie{"SteepSlot1", {{"Lin1", "4.5"}, {"Lend1", "1.5"}}},
                                           ConvergingDie{"HeavyMelt", {{"Rho", "1000"}}}),
                         [](const ::testing::TestParamInfo<ConvergingDie>& info) {
                           return std::string(info.param.name);
                         });

// ---------------------------------------------------- dies the seed fails on

struct FailingDie {
  const char* name;
  TextChanges changes;
  Outcome seedKind;  // how the shooting iteration ends
  int minSweeps;     // at least this many sweeps before it does
};

void PrintTo(const FailingDie& die, std::ostream* out) { *out << die.name; }

class PreciseAnswersWhereShootingFails : public ::testing::TestWithParam<FailingDie> {};

TEST_P(PreciseAnswersWhereShootingFails, WithACheckedSolution) {
  const FailingDie& die = GetParam();
  Solved<PreciseOutcome> precise = SolvePrecisely(die.changes);
  EXPECT_EQ(precise.outcome.shooting.kind, die.seedKind) << precise.outcome.shooting.message;
  EXPECT_GE(precise.outcome.shooting.sweeps, die.minSweeps);
  ASSERT_TRUE(precise.outcome.converged()) << precise.outcome.message;
  EXPECT_NE(precise.outcome.start, PreciseStart::ShootingProfile);
  ExpectSelfConsistent(precise.state);
  // A physical answer: positive pressures, forward flow through slot 1 and
  // positive exit leaks.
  const StationTable& t = precise.state.table;
  for (int i = 1; i <= kIntervals; ++i) {
    EXPECT_GT(t.P2[i].v, 0.0) << "station " << i;
    EXPECT_GT(t.P1[i].v, t.P2[i].v) << "station " << i;
    EXPECT_GT(t.DelQ2[i].v, 0.0) << "interval " << i;
  }
}

using K = Outcome;
INSTANTIATE_TEST_SUITE_P(
    Dies, PreciseAnswersWhereShootingFails,
    ::testing::Values(
        // (a) the march across the die is unstable: its first sweep overflows.
        FailingDie{"SmallA2", {{"A2", "0.3"}}, K::Code001, 0}, FailingDie{"SmallerA2", {{"A2", "0.1"}}, K::Code001, 0},
        FailingDie{"ThinCavity2WideSlot2",
                   {{"Ain1", "11.8"},
                    {"TaperGamma", "0.0539"},
                    {"W", "177"},
                    {"A2", "1.02"},
                    {"H2", "0.0631"},
                    {"Rho", "0.733"}},
                   K::FloatingPointFault,
                   0},
        // (b) high flows: the fixed steps overshoot into pressures that overflow.
        FailingDie{"HighFlowOverflow", {{"Qin", "623"}, {"A2", "1.54"}}, K::FloatingPointFault, 50},
        FailingDie{"HighFlowCode001", {{"Qin", "3860"}, {"Lin1", "1.57"}}, K::Code001, 50},
        // (c) the bracketing stalls (50 trials in one cycle, or two equal
        // pressures in an interpolation) or cycles (100 outer cycles).
        FailingDie{"Stalls", {{"Qin", "1050"}, {"A2", "1.63"}}, K::NotConverged, 50},
        FailingDie{"StallsOnEqualPressures",
                   {{"Lin1", "1.39"}, {"Lend1", "0.928"}, {"A2", "1.04"}, {"L2", "1.26"}, {"Qin", "19"}},
                   K::FloatingPointFault,
                   50},
        FailingDie{"Cycles", {{"Ain1", "3.27"}, {"A2", "1.18"}, {"Qin", "74.2"}}, K::NotConverged, 3000}),
    [](const ::testing::TestParamInfo<FailingDie>& info) { return std::string(info.param.name); });

// The reason (a) cannot be fixed by any shooting iteration: errors in the
// entrance pressure grow by 10^10 and more across the die, so a sweep from
// the model's own answer misses the far end (A2 = 0.3) or overflows (A2 = 0.1).
TEST(PreciseSolver, UnstableDiesDefeatEveryShootingIteration) {
  Solved<PreciseOutcome> small = SolvePrecisely({{"A2", "0.3"}});
  ASSERT_TRUE(small.outcome.converged());
  EXPECT_EQ(Printed(small.state.table.P1[1] / 1000000.0, 7, 3), "0.133");
  EXPECT_NEAR(small.state.Uniformity.v, 0.960, 0.0005);
  EXPECT_GT(small.outcome.diagnostics.growthFactor, 1e10);
  ModelState swept = small.state;
  MarchingSweep(swept, ComputeRunConstants(swept.input));
  EXPECT_GT(std::abs((swept.table.Q2[kStations] / swept.input.Qin).v), 1e-9);

  Solved<PreciseOutcome> smaller = SolvePrecisely({{"A2", "0.1"}});
  ASSERT_TRUE(smaller.outcome.converged());
  EXPECT_GT(smaller.outcome.diagnostics.growthFactor, 1e40);
  swept = smaller.state;
  EXPECT_THROW(MarchingSweep(swept, ComputeRunConstants(swept.input)), GuardedEvaluationFailure);
}

// Newton's method from the assumed profile fails on this die; the path from
// the default die gets there.
TEST(PreciseSolver, ContinuationFromTheDefaultDie) {
  Solved<PreciseOutcome> precise = SolvePrecisely({{"Ain1", "1.15"}, {"Lin1", "1.93"}, {"W", "208"}});
  ASSERT_TRUE(precise.outcome.converged()) << precise.outcome.message;
  EXPECT_EQ(precise.outcome.start, PreciseStart::Continuation);
  EXPECT_GT(precise.outcome.continuationSteps, 1);
  ExpectSelfConsistent(precise.state);
  EXPECT_NE(DescribePreciseRun(precise.outcome).find("path of parameters"), std::string::npos);
}

// A strongly tapered cavity-1: the solution exists, but the steps near the far
// end exceed the Runge-Kutta stability limit, and the run says so.
TEST(PreciseSolver, WarnsWhenTheStepsExceedTheStabilityLimit) {
  Solved<PreciseOutcome> precise = SolvePrecisely({{"TaperGamma", "2"}});
  ASSERT_TRUE(precise.outcome.converged()) << precise.outcome.message;
  EXPECT_TRUE(precise.outcome.diagnostics.discretisationUnreliable());
  EXPECT_GT(precise.outcome.diagnostics.stiffestInterval, 90);
  EXPECT_NE(DescribePreciseRun(precise.outcome).find(kUnreliableFarEndWarning), std::string::npos);

  Solved<PreciseOutcome> mild = SolvePrecisely({{"TaperGamma", "0.5"}});
  ASSERT_TRUE(mild.outcome.converged());
  EXPECT_FALSE(mild.outcome.diagnostics.discretisationUnreliable());
  EXPECT_EQ(DescribePreciseRun(mild.outcome).find(kUnreliableFarEndWarning), std::string::npos);
}

// ------------------------------------------------------------------ failures

// An input the model cannot be evaluated on stays the fault the shooting
// iteration reports; no path of parameters is tried.
TEST(PreciseSolver, InvalidInputStaysAFault) {
  struct Case {
    TextChanges changes;
    Outcome kind;
    std::string_view message;
  };
  const std::vector<Case> cases{
      {{{"L2", "0"}}, Outcome::Code002, kCode002Message},
      {{{"Lin1", "0"}, {"Lend1", "0"}}, Outcome::Code001, kCode001Message},
      {{{"Qin", "0"}}, Outcome::FloatingPointFault, kDivisionByZeroMessage},
  };
  for (const Case& c : cases) {
    Solved<PreciseOutcome> precise = SolvePrecisely(c.changes);
    EXPECT_EQ(precise.outcome.kind, c.kind) << precise.outcome.message;
    EXPECT_EQ(precise.outcome.message, c.message);
    EXPECT_FALSE(precise.outcome.shooting.converged());
    EXPECT_EQ(precise.outcome.continuationSteps, 0);
    EXPECT_EQ(precise.state.Uniformity.v, 0.0);
  }
}

TEST(PreciseSolver, NoSolutionFoundSaysSoAndWhatWasTried) {
  ModelState state = CaseWith({{"Qin", "1e6"}});
  state.Uniformity = 0.5;  // left by an earlier run
  const PreciseOutcome out = RunPreciseSolver(state);
  ASSERT_EQ(out.kind, Outcome::NoSolutionFound);
  EXPECT_FALSE(out.converged());
  EXPECT_EQ(out.message.rfind(kNoSolutionFoundMessage, 0), 0u) << out.message;
  EXPECT_NE(out.message.find("assumed profile"), std::string::npos);
  EXPECT_NE(out.message.find("path of parameters from the default die stopped"), std::string::npos);
  EXPECT_GT(out.continuationSteps, 0);
  EXPECT_EQ(DescribePreciseRun(out), out.message);
  EXPECT_EQ(state.Uniformity.v, 0.5);  // nothing of a failed run is passed off as a result
}

// ---------------------------------------------- independent integration check

namespace odeint = boost::numeric::odeint;
using OdeState = std::array<double, 4>;

// Each interval integrated again with Boost.Odeint's controlled
// Runge-Kutta-Dormand-Prince stepper at 1e-13, from the precise station i
// with the interval's own coefficients (the same frozen context as the
// Runge-Kutta-Gill step).  The two agree to the Runge-Kutta-Gill step's
// truncation error: measured, 6e-13 of the die's scales (flows / Qin,
// pressures / P1Guess) on the default die, 5e-12 with Qin = 300 and 2e-8 on
// the unstable A2 = 0.3; a wrong coefficient or a mis-assigned station would
// show at 1e-3 and more.
double LargestOdeintDifference(const ModelState& solved) {
  const StationTable& t = solved.table;
  const RunConstants run = ComputeRunConstants(solved.input);
  const Real Qin = solved.input.Qin;
  const std::array<double, 4> scale{Qin.v, solved.P1Guess.v, Qin.v, solved.P1Guess.v};
  double worst = 0.0;
  for (int i = 1; i <= kIntervals; ++i) {
    const StationContext c = ContextOf(t, i);
    const auto flow = [&](const OdeState& y, OdeState& dydx, double x) {
      StateVector v{};
      StateVector d{};
      for (int k = 0; k < 4; ++k) v[k + 1] = y[k];
      FlowDerivatives(solved.input, c, x, v, d);
      for (int k = 0; k < 4; ++k) dydx[k] = d[k + 1].v;
    };
    OdeState y{t.Q1[i].v, t.P1[i].v, t.Q2[i].v, t.P2[i].v};
    auto stepper = odeint::make_controlled(1e-13, 1e-13, odeint::runge_kutta_dopri5<OdeState>());
    odeint::integrate_adaptive(stepper, flow, y, t.X[i].v, (t.X[i] + run.DelX).v, run.DelX.v / 10.0);
    const StateVector next = StationOf(t, i + 1);
    for (int k = 0; k < 4; ++k) worst = std::max(worst, std::abs(y[k] - next[k + 1].v) / scale[k]);
  }
  return worst;
}

TEST(PreciseSolver, AgreesWithAnIndependentIntegration) {
  for (const TextChanges& changes : {TextChanges{}, TextChanges{{"A2", "0.3"}}, TextChanges{{"Qin", "300"}}}) {
    Solved<PreciseOutcome> precise = SolvePrecisely(changes);
    ASSERT_TRUE(precise.outcome.converged());
    const double difference = LargestOdeintDifference(precise.state);
    EXPECT_LT(difference, 1e-7);
    EXPECT_GT(difference, 1e-16);  // the two methods are really different
  }
}

// --------------------------------------------------------------- the pieces

// Dual numbers through the generic formula code: the values are the Real
// ones bit for bit; the derivatives are those of central differences.
TEST(PreciseSolver, DualStepValuesAndDerivatives) {
  ModelState state = CaseWith({{"A2", "0.3"}});
  PrepareRun(state);
  const StationContext c = ContextOf(state.table, 40);
  const StationTable& t = state.table;
  const RunConstants run = ComputeRunConstants(state.input);
  const std::array<double, 4> y0{20.0, 120000.0, 6.0, 60000.0};

  const auto realStep = [&](std::array<double, 4> y) {
    StateVector v{};
    for (int k = 0; k < 4; ++k) v[k + 1] = y[k];
    RungeKuttaGillStep(4, v, t.X[40], run.DelX,
                       [&](Real x, const StateVector& s, StateVector& d) { FlowDerivatives(state.input, c, x, s, d); });
    return v;
  };
  const auto dualStep = [&]<typename D>(D) {
    // The station's context as constants of the dual type.
    const BasicStationContext<D> dc{c.H1, c.L1, c.APP_VIS_C1, c.A1, c.Pe1, c.N_S1,
                                    c.H2, c.L2, c.APP_VIS_C2, c.A2, c.Pe2, c.N_S2};
    BasicStateVector<D> v{};
    for (int k = 0; k < 4; ++k) v[k + 1] = D::Variable(y0[k], k);
    RungeKuttaGillStep(4, v, t.X[40], run.DelX, [&](Real x, const BasicStateVector<D>& s, BasicStateVector<D>& d) {
      FlowDerivatives(state.input, dc, x, s, d);
    });
    return v;
  };
  const BasicStateVector<StationDual> v = dualStep(StationDual{});

  // On unchecked values (the precise solver's first pass) the same bits.
  const BasicStateVector<FastStationDual> fast = dualStep(FastStationDual{});
  for (int k = 1; k <= 4; ++k) {
    EXPECT_TRUE(SameBits(fast[k].v, FastReal(v[k].v))) << "y" << k;
    for (int m = 0; m < 4; ++m) EXPECT_EQ(fast[k].d[m], v[k].d[m]) << "d y" << k << " / d y" << m + 1;
  }

  const StateVector plain = realStep(y0);
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(v[k].v.v, plain[k].v);
  for (int m = 0; m < 4; ++m) {
    std::array<double, 4> up = y0;
    std::array<double, 4> down = y0;
    const double h = 1e-6 * y0[m];
    up[m] += h;
    down[m] -= h;
    const StateVector a = realStep(up);
    const StateVector b = realStep(down);
    for (int k = 1; k <= 4; ++k) {
      const double central = (a[k].v - b[k].v) / (2.0 * h);
      EXPECT_NEAR(v[k].d[m], central, 1e-6 * (std::abs(central) + std::abs(plain[k].v / y0[m])))
          << "d y" << k << " / d y" << m + 1;
    }
  }
}

TEST(PreciseSolver, DualPowerFollowsTheProgramsPowerRules) {
  using D = Dual<1>;
  const D x = D::Variable(4.0, 0);
  EXPECT_EQ(Power(x, Real(0.5)).v.v, Power(Real(4.0), Real(0.5)).v);
  EXPECT_DOUBLE_EQ(Power(x, Real(0.5)).d[0], 0.25);
  EXPECT_DOUBLE_EQ(Power(x, Real(2.0)).d[0], 8.0);
  EXPECT_EQ(Power(D::Variable(0.0, 0), Real(2.0)).d[0], 0.0);
  EXPECT_DOUBLE_EQ(Power(Real(2.0), D::Variable(3.0, 0)).d[0], 8.0 * std::log(2.0));
  EXPECT_DOUBLE_EQ(Abs(D::Variable(-3.0, 0)).d[0], -1.0);
  EXPECT_THROW(Power(D::Variable(-4.0, 0), Real(0.5)), FloatingPointFault);  // as on Real
  EXPECT_THROW(D::Variable(1.0, 0) / D(0.0), FloatingPointFault);
  EXPECT_FALSE(AllFinite(Power(D::Variable(0.0, 0), Real(0.5))));  // infinite slope at 0
}

TEST(BandedLinearSystem, SolvesAgainstADenseProduct) {
  constexpr int n = 40;
  BandedLinearSystem A(n, 5, 2);
  std::vector<double> dense(n * n, 0.0);
  std::mt19937 random(5);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      if (A.InBand(i, j)) dense[i * n + j] = A.At(i, j) = uniform(random);
    }
  }
  std::vector<double> x(n);
  for (double& v : x) v = uniform(random);
  std::vector<double> b(n, 0.0);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) b[i] += dense[i * n + j] * x[j];
  }
  std::vector<double> again = b;
  ASSERT_TRUE(A.Factor());
  A.Solve(b);
  A.Solve(again);  // the factors serve a second right-hand side
  for (int i = 0; i < n; ++i) {
    EXPECT_NEAR(b[i], x[i], 1e-12);
    EXPECT_EQ(again[i], b[i]);
  }

  BandedLinearSystem singular(3, 1, 1);
  singular.At(0, 0) = 1.0;
  singular.At(1, 1) = 1.0;  // row 2 all zero
  EXPECT_FALSE(singular.Factor());
}

TEST(SolveMode, NamesBothWays) {
  for (SolveMode mode : {SolveMode::Shooting, SolveMode::Precise}) EXPECT_EQ(ParseSolveMode(SolveModeName(mode)), mode);
  EXPECT_EQ(SolveModeName(SolveMode::Shooting), "shooting");
  EXPECT_EQ(SolveModeName(SolveMode::Precise), "precise");
  EXPECT_FALSE(ParseSolveMode("Precise").has_value());
  EXPECT_FALSE(ParseSolveMode("").has_value());
}

}  // namespace
}  // namespace tarnivel
