// Flow derivatives, the Runge-Kutta-Gill step and the marching sweep.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "AllocationCounter.h"
#include "SolverFixtures.h"
#include "solver/FlowDerivatives.h"
#include "solver/MarchingSweep.h"
#include "solver/Messages.h"
#include "solver/RungeKuttaGill.h"

namespace tarnivel {
namespace {

using test::CaseWith;
using test::PrepareRun;
using test::RelativelyNear;

// ---------------------------------------------------------------- SlotLeak

struct LeakCase {
  double n;
  double d;
  double expected;  // cm2/s
};

class SlotLeakTest : public ::testing::TestWithParam<LeakCase> {};

// Eta0 = 10 Pa.s, Gamma0 = 1/s, H = 0.1 cm, L = 1 cm.
TEST_P(SlotLeakTest, KnownLeaks) {
  DieInput in;
  in.Eta0 = 10.0;
  in.Gamma0 = 1.0;
  const LeakCase c = GetParam();
  EXPECT_TRUE(RelativelyNear(SlotLeak<Real>(in, 0.1, 1.0, c.n, c.d), c.expected, 1e-13));
}

INSTANTIATE_TEST_SUITE_P(Slit, SlotLeakTest,
                         ::testing::Values(LeakCase{1.0, 1200.0, 0.01},   // Newtonian: H^3 d / (12 Eta0 L)
                                           LeakCase{0.5, 1200.0, 0.045},  // b = 6, r = 36
                                           LeakCase{0.5, 0.0, 0.0},       // no pressure difference, no leak
                                           LeakCase{2.0, 0.0, 0.0}));

// ------------------------------------------------------- FlowDerivatives

StationContext DefaultStation() {
  ModelState state = CaseWith();
  PrepareRun(state);
  return ContextOf(state.table, 1);
}

StateVector State(double Q1, double P1, double Q2, double P2) {
  StateVector y{};
  y[1] = Q1;
  y[2] = P1;
  y[3] = Q2;
  y[4] = P2;
  return y;
}

class FlowDerivativesTest : public ::testing::Test {
 protected:
  StateVector Derivatives(const StateVector& y, double x = 0.0) {
    StateVector dydx{};
    FlowDerivatives(input_, context_, x, y, dydx);
    return dydx;
  }
  DieInput input_ = CaseWith().input;
  StationContext context_ = DefaultStation();
};

TEST_F(FlowDerivativesTest, EqualPressuresLeakNothingThroughSlotOne) {
  const StateVector d = Derivatives(State(30.0, 1e5, 3.0, 1e5));
  EXPECT_EQ(d[1], 0.0);
  EXPECT_LT(d[3], 0.0);  // cavity 2 only loses, through slot 2
  const StateVector atExitPressure = Derivatives(State(30.0, 1e5, 3.0, 0.0));
  EXPECT_EQ(atExitPressure[3], -atExitPressure[1]);  // P2 = 0: nothing leaves through slot 2
}

TEST_F(FlowDerivativesTest, ReversedPressureDifferencesReverseTheLeaks) {
  const StateVector forward = Derivatives(State(30.0, 1.3e5, 3.0, 6e4));
  const StateVector reversed = Derivatives(State(30.0, -1.3e5, 3.0, -6e4));
  EXPECT_LT(forward[1], 0.0);  // melt leaves cavity 1
  EXPECT_EQ(reversed[1], -forward[1]);
  // -dQ1/dx - s2 with both signs swapped
  EXPECT_EQ(reversed[3], -forward[3]);
}

TEST_F(FlowDerivativesTest, NoFlowNoPressureGradient) {
  const StateVector d = Derivatives(State(0.0, 1.3e5, 0.0, 6e4));
  EXPECT_NE(d[1], 0.0);
  EXPECT_EQ(d[2], 0.0);
  EXPECT_EQ(d[4], 0.0);
  // Backflow in cavity 1: friction raises the pressure along x.
  const StateVector back = Derivatives(State(-30.0, 1e5, 0.0, 1e5));
  EXPECT_GT(back[2], 0.0);
}

TEST_F(FlowDerivativesTest, PositionIsNotUsedAndSpareComponentsAreLeftAlone) {
  StateVector y = State(30.0, 1.3e5, 3.0, 6e4);
  for (int j = 5; j <= kStateCapacity; ++j) y[j] = 100.0 + j;
  StateVector dydx{};
  for (int j = 5; j <= kStateCapacity; ++j) dydx[j] = -1.0 * j;
  FlowDerivatives(input_, context_, 0.0, y, dydx);
  const StateVector far = Derivatives(y, 65.34);
  for (int j = 1; j <= 4; ++j) EXPECT_EQ(dydx[j], far[j]);
  for (int j = 5; j <= kStateCapacity; ++j) EXPECT_EQ(dydx[j], -1.0 * j);
}

TEST_F(FlowDerivativesTest, InclinationScalesOnlyTheCavityOneFriction) {
  const StateVector y = State(30.0, 1e5, 3.0, 1e5);  // no slot-1 leak: no inertia term
  input_.Theta = 0.0;
  const Real level = Derivatives(y)[2];
  input_.Theta = 0.3;
  const StateVector inclined = Derivatives(y);
  EXPECT_TRUE(RelativelyNear(inclined[2], level / std::cos(0.3), 1e-15));
  EXPECT_LT(level, 0.0);
}

TEST_F(FlowDerivativesTest, GuardedSlotEvaluationsFailWithTheirCodes) {
  context_.L1 = 0.0;  // d / L in the slot-1 leak
  try {
    Derivatives(State(30.0, 1.3e5, 3.0, 6e4));
    FAIL();
  } catch (const GuardedEvaluationFailure& failure) {
    EXPECT_EQ(failure.what(), kCode001Message);
  }
  context_ = DefaultStation();
  context_.N_S2 = 0.0;  // 1 / n in the slot-2 leak
  try {
    Derivatives(State(30.0, 1.3e5, 3.0, 6e4));
    FAIL();
  } catch (const GuardedEvaluationFailure& failure) {
    EXPECT_EQ(failure.what(), kCode002Message);
  }
}

// The pressure gradients are not guarded: their faults pass as they are.
TEST_F(FlowDerivativesTest, UnguardedGradientFaultsPassThrough) {
  context_.A1 = 0.0;
  EXPECT_THROW(Derivatives(State(30.0, 1.3e5, 3.0, 6e4)), FloatingPointFault);
}

// --------------------------------------------------------- Runge-Kutta-Gill

struct Recorder {
  std::vector<double> positions;
  StateVector constant{};
  void operator()(Real x, const StateVector&, StateVector& dydx) {
    positions.push_back(x.v);
    for (int j = 1; j <= kStateCapacity; ++j) dydx[j] = constant[j];
  }
};

TEST(RungeKuttaGill, FourEvaluationsAtTheStageStations) {
  Recorder recorder;
  StateVector y{};
  y[1] = 5.0;
  RungeKuttaGillStep(0, y, 2.0, 0.5, recorder);
  EXPECT_EQ(recorder.positions, (std::vector<double>{2.0, 2.25, 2.25, 2.5}));
  EXPECT_EQ(y[1], 5.0);  // n = 0 integrates nothing
}

TEST(RungeKuttaGill, ConstantDerivativesAndZeroStep) {
  Recorder recorder;
  StateVector y{};
  for (int j = 1; j <= kStateCapacity; ++j) {
    y[j] = j;
    recorder.constant[j] = 10.0 * j;
  }
  StateVector unchanged = y;
  RungeKuttaGillStep(4, unchanged, 0.0, 0.0, recorder);
  EXPECT_EQ(unchanged, y);

  RungeKuttaGillStep(4, y, 0.0, 0.1, recorder);
  // Exact but for the 11-digit Gill constants: a few parts in 1e12 of the increment.
  for (int j = 1; j <= 4; ++j) EXPECT_NEAR(y[j].v, j + 0.1 * 10.0 * j, 5e-12 * j);
  for (int j = 5; j <= kStateCapacity; ++j) EXPECT_EQ(y[j], j);  // beyond n: untouched
}

TEST(RungeKuttaGill, FourthOrderTaylorValueForExponentialGrowth) {
  StateVector y{};
  y[1] = 1.0;
  RungeKuttaGillStep(1, y, 0.0, 0.1, [](Real, const StateVector& s, StateVector& d) { d[1] = s[1]; });
  const double h = 0.1;
  EXPECT_NEAR(y[1].v, 1 + h + h * h / 2 + h * h * h / 6 + h * h * h * h / 24, 1e-12);
}

// ---------------------------------------------------------------- sweep

TEST(MarchingSweep, WritesOnlyStationsTwoToTheFarEnd) {
  ModelState state = CaseWith();
  const RunConstants run = PrepareRun(state);
  const StationTable before = state.table;
  MarchingSweep(state, run);
  const StationTable& t = state.table;
  EXPECT_EQ(t.P1[1], before.P1[1]);
  EXPECT_EQ(t.Q1[1], before.Q1[1]);
  EXPECT_EQ(t.P2[1], before.P2[1]);
  EXPECT_EQ(t.Q2[1], before.Q2[1]);
  EXPECT_NE(t.Q1[kStations], before.Q1[kStations]);
  EXPECT_NE(t.P2[kStations], before.P2[kStations]);
  StationTable others = t;
  others.P1 = before.P1;
  others.Q1 = before.Q1;
  others.P2 = before.P2;
  others.Q2 = before.Q2;
  EXPECT_EQ(std::memcmp(&others, &before, sizeof others), 0);
  // The context left behind is the last interval's.
  EXPECT_EQ(state.context.A1, t.A1[100]);
  EXPECT_EQ(state.context.APP_VIS_C2, t.APP_VIS_C2[100]);
}

TEST(MarchingSweep, AllocatesNothing) {
  if (!test::CountsAllocations()) GTEST_SKIP() << "the sanitizer build keeps its own allocator";
  ModelState state = CaseWith();
  const RunConstants run = PrepareRun(state);
  const long before = test::AllocationCount();
  MarchingSweep(state, run);
  UpdatePass(state, run);
  EXPECT_EQ(test::AllocationCount(), before);
}

TEST(MarchingSweep, IntervalUsesItsFirstStation) {
  ModelState state = CaseWith();
  const RunConstants run = PrepareRun(state);
  ModelState reference = state;
  MarchingSweep(reference, run);

  ModelState laterChanged = state;
  laterChanged.table.A1[11] *= 2;
  laterChanged.table.APP_VIS_C1[11] *= 2;
  MarchingSweep(laterChanged, run);
  EXPECT_EQ(laterChanged.table.P1[11], reference.table.P1[11]);
  EXPECT_EQ(laterChanged.table.Q1[11], reference.table.Q1[11]);
  EXPECT_NE(laterChanged.table.P1[12], reference.table.P1[12]);

  ModelState sameAgain = state;
  MarchingSweep(sameAgain, run);
  EXPECT_EQ(sameAgain.table.P1, reference.table.P1);
  EXPECT_EQ(sameAgain.table.Q2, reference.table.Q2);
}

}  // namespace
}  // namespace tarnivel
