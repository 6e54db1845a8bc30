// Die geometry, run constants, the initial and update passes, the initial estimate.
#include <gtest/gtest.h>

#include <cmath>

#include "SolverFixtures.h"
#include "solver/MarchingSweep.h"
#include "solver/RunSolver.h"

namespace tarnivel {
namespace {

using test::CaseWith;
using test::PrepareRun;
using test::RelativelyNear;

constexpr double kRel = 1e-13;

TEST(DieGeometry, DefaultCaseStations) {
  ModelState state = CaseWith();
  DieGeometry(state);
  const StationTable& t = state.table;
  EXPECT_EQ(t.X[51], 33.0);
  EXPECT_TRUE(RelativelyNear(t.A1[51], 4.1804 * std::pow(0.5, 0.1), kRel));
  EXPECT_TRUE(RelativelyNear(t.Pe1[51], 8.5558 * std::sqrt(std::pow(0.5, 0.1)), kRel));
  EXPECT_TRUE(RelativelyNear(t.L1[51], 2.75, kRel));
  EXPECT_TRUE(RelativelyNear(t.A1[100], 4.1804 * std::pow(0.01, 0.1), kRel));
  EXPECT_TRUE(RelativelyNear(t.L1[100], 2.505, kRel));
  // Station 1 is the inlet end: the parameters themselves.
  EXPECT_EQ(t.A1[1], 4.1804);
  EXPECT_EQ(t.Pe1[1], 8.5558);
  EXPECT_EQ(t.L1[1], 3.0);
  EXPECT_EQ(t.Dh1[1], 4 * 4.1804 / 8.5558);
  for (int i = 1; i <= kIntervals; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(t.Dh2[i], 4 * 3.0 / 7.1056);
    EXPECT_EQ(t.H1[i], 0.04);
    EXPECT_EQ(t.H2[i], 0.04);
    EXPECT_EQ(t.A2[i], 3.0);
    EXPECT_EQ(t.Pe2[i], 7.1056);
    EXPECT_EQ(t.L2[i], 2.5);
    if (i > 1) {
      EXPECT_LT(t.A1[i], t.A1[i - 1]);  // the cavity tapers
    }
  }
}

TEST(DieGeometry, ZeroTaperAndEqualSlotLengthsGiveAConstantZoneOne) {
  ModelState state = CaseWith({{"TaperGamma", "0"}, {"Lend1", "3.0"}});
  DieGeometry(state);
  for (int i = 1; i <= kIntervals; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(state.table.A1[i], 4.1804);
    EXPECT_EQ(state.table.Pe1[i], 8.5558);
    EXPECT_EQ(state.table.L1[i], 3.0);
  }
}

// Nothing writes entry 101 of an interval column, whatever W a run used.
TEST(DieGeometry, EntryPastTheLastIntervalStaysZeroAcrossRuns) {
  ModelState state = CaseWith();
  ASSERT_TRUE(RunSolver(state).converged());
  ModelState narrower = CaseWith({{"W", "33.0"}});
  narrower.table = state.table;
  ASSERT_TRUE(RunSolver(narrower).converged());
  const StationTable& t = narrower.table;
  for (const Column* c :
       {&t.X,         &t.A1,         &t.Pe1,   &t.Dh1,    &t.L1,        &t.H1,         &t.A2,      &t.Pe2,    &t.Dh2,
        &t.L2,        &t.H2,         &t.DelQ1, &t.DelQ2,  &t.APP_SR_C1, &t.APP_VIS_C1, &t.SR_S1,   &t.VIS_S1, &t.N_S1,
        &t.APP_SR_C2, &t.APP_VIS_C2, &t.SR_S2, &t.VIS_S2, &t.N_S2,      &t.Q_DIFF1,    &t.Q_DIFF2, &t.RTime}) {
    EXPECT_EQ((*c)[kStations], 0.0);
    EXPECT_EQ((*c)[0], 0.0);
  }
  EXPECT_EQ(t.X[100], 99 * 33.0 / 100);
}

TEST(RunConstants, DefaultCase) {
  const ModelState state = CaseWith();
  const RunConstants run = ComputeRunConstants(state.input);
  EXPECT_EQ(run.DelX, 0.66);
  EXPECT_TRUE(RelativelyNear(run.GammaAppCr, 62.5, 1e-12));
}

TEST(InitialPass, DefaultCaseProfileAndRheology) {
  ModelState state = CaseWith();
  DieGeometry(state);
  const RunConstants run = ComputeRunConstants(state.input);
  InitialPass(state, run);
  const StationTable& t = state.table;
  const double EtaCr = 10 / std::sqrt(50.0);
  EXPECT_TRUE(RelativelyNear(t.APP_SR_C1[1], 33 * 14.6 / (2 * 4.1804 * t.Dh1[1]), kRel));
  EXPECT_NEAR(t.APP_SR_C1[1].v, 29.5, 0.05);
  EXPECT_NEAR(t.APP_SR_C1[100].v, 0.59, 0.01);
  for (int i = 1; i <= kIntervals; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(RelativelyNear(t.Q1[i], 33.0 - 0.33 * (i - 1), kRel));
    EXPECT_EQ(t.Q2[i], 0.0);
    EXPECT_TRUE(RelativelyNear(t.DelQ1[i], 0.33, kRel));
    EXPECT_EQ(t.DelQ2[i], t.DelQ1[i]);
    EXPECT_LT(t.APP_SR_C1[i], run.GammaAppCr);
    EXPECT_TRUE(RelativelyNear(t.APP_VIS_C1[i], EtaCr, kRel));
    EXPECT_EQ(t.APP_SR_C2[i], 0.0);
    EXPECT_TRUE(RelativelyNear(t.APP_VIS_C2[i], EtaCr, kRel));
    EXPECT_TRUE(RelativelyNear(t.SR_S1[i], 2500.0, 1e-12));
    EXPECT_TRUE(RelativelyNear(t.SR_S2[i], 2500.0, 1e-12));
    EXPECT_TRUE(RelativelyNear(t.VIS_S1[i], 0.2, 1e-12));
    EXPECT_TRUE(RelativelyNear(t.VIS_S2[i], 0.2, 1e-12));
    EXPECT_EQ(t.N_S1[i], 0.5);
    EXPECT_EQ(t.N_S2[i], 0.5);
  }
}

// The cavity leaves its plateau only strictly above GammaAppCr.
TEST(InitialPass, PlateauUpToAndIncludingTheCriticalApparentShearRate) {
  ModelState state = CaseWith();
  DieGeometry(state);
  RunConstants run = ComputeRunConstants(state.input);
  InitialPass(state, run);
  const double rate = state.table.APP_SR_C1[1].v;

  run.GammaAppCr = rate;
  InitialPass(state, run);
  EXPECT_EQ(state.table.APP_VIS_C1[1], state.input.EtaCr);

  run.GammaAppCr = std::nextafter(rate, 0.0);
  InitialPass(state, run);
  const double K = 10.0;  // Eta0 / Gamma0^(n - 1) with Gamma0 = 1
  const double R = std::pow(2.5 / 2.0, 0.5);
  EXPECT_TRUE(RelativelyNear(state.table.APP_VIS_C1[1], K * std::pow(rate, -0.5) * R, 1e-12));
  // Forced onto the power law below its own threshold, the shear-thinning
  // melt comes out thicker than the plateau.
  EXPECT_GT(state.table.APP_VIS_C1[1], state.input.EtaCr);
}

TEST(UpdatePass, LeakFlowsAndSymmetryOfBackFlow) {
  ModelState state = CaseWith();
  const RunConstants run = PrepareRun(state);
  MarchingSweep(state, run);
  StationTable& t = state.table;
  t.Q1[kStations] = 12345.0;  // the far-end flows play no part in the leak flows
  t.Q2[kStations] = -999.0;
  UpdatePass(state, run);

  EXPECT_EQ(t.DelQ1[100], t.Q1[100]);
  EXPECT_EQ(t.DelQ2[100], t.Q1[100] + t.Q2[100]);
  Real sum1 = 0.0;
  Real sum2 = 0.0;
  for (int i = 1; i <= kIntervals; ++i) {
    sum1 += t.DelQ1[i];
    sum2 += t.DelQ2[i];
    EXPECT_EQ(t.N_S1[i], 0.5);
    EXPECT_GE(t.SR_S1[i], 0.0);
  }
  // Conservation: each slot passes the whole inlet flow, to rounding.
  EXPECT_NEAR(sum1.v, 33.0, 1e-12);
  EXPECT_NEAR(sum2.v, 33.0, 1e-12);

  // Flow backwards gives the same shear rates and viscosities.
  ModelState mirrored = state;
  for (int i = 1; i <= kStations; ++i) {
    mirrored.table.Q1[i] = -t.Q1[i];
    mirrored.table.Q2[i] = -t.Q2[i];
  }
  UpdatePass(mirrored, run);
  for (int i = 1; i <= kIntervals; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(mirrored.table.DelQ1[i], -t.DelQ1[i]);
    EXPECT_EQ(mirrored.table.APP_SR_C1[i], t.APP_SR_C1[i]);
    EXPECT_EQ(mirrored.table.APP_VIS_C2[i], t.APP_VIS_C2[i]);
    EXPECT_EQ(mirrored.table.SR_S2[i], t.SR_S2[i]);
    EXPECT_EQ(mirrored.table.VIS_S1[i], t.VIS_S1[i]);
  }
}

// A slot below the critical shear rate still follows the power law.
TEST(UpdatePass, SlotsHaveNoPlateau) {
  ModelState state = CaseWith();
  const RunConstants run = PrepareRun(state);
  StationTable& t = state.table;
  for (int i = 1; i <= kStations; ++i) {
    t.Q1[i] = 33.0 - 0.001 * (i - 1);  // tiny leak: slot shear rate far below GammaCr
    t.Q2[i] = 0.0;
  }
  UpdatePass(state, run);
  EXPECT_LT(t.SR_S1[1], 50.0);
  EXPECT_TRUE(RelativelyNear(t.VIS_S1[1], 10.0 * std::pow(t.SR_S1[1].v, -0.5), 1e-12));
  EXPECT_NE(t.VIS_S1[1], state.input.EtaCr);
}

TEST(InitialEstimate, DefaultCase) {
  ModelState state = CaseWith();
  PrepareRun(state);
  EXPECT_TRUE(RelativelyNear(state.P1Guess, 137500.0, 1e-12));
  EXPECT_TRUE(RelativelyNear(state.P2Guess, 62500.0, 1e-12));
  EXPECT_EQ(state.table.P1[1], state.P1Guess);
  EXPECT_EQ(state.table.P2[1], state.P2Guess);
  EXPECT_EQ(state.table.Q1[1], 33.0);
  EXPECT_EQ(state.table.Q2[1], 0.0);
  // The drop through slot 1 uses the slot length at the inlet end.
  EXPECT_TRUE(RelativelyNear(state.P1Guess - state.P2Guess, 25000.0 * 3.0, 1e-12));
}

// n = 1 reduces the slot law to the Newtonian slit, G = 12 Eta0 q / H^3.
TEST(InitialEstimate, NewtonianSlotPressureDrop) {
  ModelState state = CaseWith({{"PowerN", "1"}});
  const double q = 0.5;
  const double H = 0.04;
  EXPECT_TRUE(RelativelyNear(SlotPressureDrop(state.input, q, H, 2.0), 12 * 10.0 * q / (H * H * H) * 2.0, 1e-13));
}

struct FaultCase {
  const char* name;
  const char* text;
  const char* message;
};

// Inputs that make a formula undefined end the run with the fault of the
// first formula that cannot be evaluated.
class SolverFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(SolverFaults, RunEndsWithTheFaultMessage) {
  ModelState state = CaseWith({{GetParam().name, GetParam().text}});
  const SolverOutcome outcome = RunSolver(state);
  EXPECT_EQ(outcome.kind, Outcome::FloatingPointFault);
  EXPECT_EQ(outcome.message, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    FirstUndefinedFormula, SolverFaults,
    ::testing::Values(FaultCase{"Ain1", "0", "Invalid floating point operation"},    // 0 / 0 in the perimeter
                      FaultCase{"Pein1", "0", "Floating point division by zero"},    // hydraulic diameter
                      FaultCase{"Pe2", "0", "Floating point division by zero"},      // hydraulic diameter
                      FaultCase{"PowerN", "1", "Floating point division by zero"},   // 1 / (n - 1)
                      FaultCase{"PowerN", "0", "Floating point division by zero"},   // (3n + 1) / 4n
                      FaultCase{"Eta0", "0", "Invalid floating point operation"},    // EtaCr / b = 0 / 0
                      FaultCase{"Qin", "0", "Floating point division by zero"},      // 0^(n - 1), n < 1
                      FaultCase{"H1", "0", "Floating point division by zero"},       // slot shear rate
                      FaultCase{"A2", "0", "Invalid floating point operation"},      // cavity-2 shear rate 0 / 0
                      FaultCase{"Qin", "-33", "Invalid floating point operation"}),  // q^n with q < 0
    [](const auto& info) {
      std::string name = std::string(info.param.name) + "_" + info.param.text;
      for (char& c : name) {
        if (c == '-') c = 'm';
        if (c == '.') c = 'p';
      }
      return name;
    });

TEST(SolverFaults, ZeroWidthFailsInTheFirstGeometryStep) {
  ModelState state = CaseWith();
  state.input.W = 0.0;  // ReadDieInput would already fail on Theta
  state.table.A1[1] = 7.0;
  EXPECT_THROW(DieGeometry(state), FloatingPointFault);
  EXPECT_EQ(state.table.X[1], 0.0);
  EXPECT_EQ(state.table.A1[1], 7.0);  // the entry that failed keeps what it held
}

}  // namespace
}  // namespace tarnivel
