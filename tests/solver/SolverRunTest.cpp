// The shooting iteration, the solver run and the post-processing.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "SolverFixtures.h"
#include "report/FormatReal.h"
#include "report/Report.h"
#include "solver/FlowDerivatives.h"
#include "solver/MarchingSweep.h"
#include "solver/Messages.h"
#include "solver/PostProcess.h"
#include "solver/RunSolver.h"
#include "solver/RungeKuttaGill.h"
#include "solver/ShootingBracket.h"
#include "solver/ShootingIteration.h"

namespace tarnivel {
namespace {

using test::CaseWith;
using test::PrepareRun;
using test::RelativelyNear;

bool FarEndFlowsVanish(const ModelState& s) {
  const double Qin = s.input.Qin.v;
  return std::abs(s.table.Q1[kStations].v / Qin) < 1e-5 && std::abs(s.table.Q2[kStations].v / Qin) < 1e-5;
}

// The state that one Runge-Kutta-Gill step over interval 1 reaches from the
// given entrance pressures, with station 1's context.  Station 1 always sees
// the inlet condition (Q1 = Qin, Q2 = 0), so its viscosities are the same in
// every sweep of a run and the step can be repeated after the run.
StateVector FirstInterval(const ModelState& s, Real P1, Real P2) {
  const StationTable& t = s.table;
  const StationContext c = ContextOf(t, 1);
  StateVector y{};
  y[1] = t.Q1[1];
  y[2] = P1;
  y[3] = t.Q2[1];
  y[4] = P2;
  RungeKuttaGillStep(4, y, t.X[1], t.X[2] - t.X[1],
                     [&](Real x, const StateVector& v, StateVector& d) { FlowDerivatives(s.input, c, x, v, d); });
  return y;
}

TEST(RunSolver, DefaultCase) {
  ModelState state = CaseWith();
  const SolverOutcome outcome = RunSolver(state);
  ASSERT_TRUE(outcome.converged());
  EXPECT_TRUE(outcome.message.empty());
  EXPECT_GE(outcome.outerCycles, 2);
  EXPECT_LE(outcome.outerCycles, 11);

  // What the report prints.
  EXPECT_EQ(FormatReal(state.table.P1[1].v / 1000000.0, FloatFormat::Fixed, 7, 3), "0.133");
  EXPECT_EQ(FormatReal(state.Uniformity.v, FloatFormat::Fixed, 6, 4), "0.9975");
  EXPECT_TRUE(FarEndFlowsVanish(state));

  const StationTable& t = state.table;
  for (const Column* c : {&t.RTime, &t.Q_DIFF1, &t.Q_DIFF2}) EXPECT_EQ((*c)[kStations], 0.0);

  // RTime[1]: half of the first interval's travel time in cavity 1, then slot
  // 1 at its leak, then cavity 2 and slot 2 at the uniform share.
  const double DelX = 0.66;
  const double dt = DelX / (std::cos(state.input.Theta.v) * (t.Q1[1].v / t.A1[1].v));
  const double slot1 = t.L1[1].v / (t.DelQ1[1].v / (DelX * t.H1[1].v));
  const double zone2 = (DelX * 2.5 * 0.04) / 0.33 + (DelX * 3.0) / 0.33;
  EXPECT_TRUE(RelativelyNear(t.RTime[1], dt / 2 + slot1 + zone2, 1e-12));

  const std::size_t lines = InputSectionLines(state.input).size() + ResultLines(state).size();
  EXPECT_EQ(lines, static_cast<std::size_t>(kReportLines));
}

// P1[1] is interpolated after the last sweep, P2[1] is what that sweep used.
TEST(RunSolver, EntrancePressuresAfterConvergence) {
  ModelState state = CaseWith();
  ASSERT_TRUE(RunSolver(state).converged());
  const StationTable& t = state.table;

  // Recover the cavity-1 pressure of the last sweep from its first interval.
  Real p = t.P1[1];
  for (int k = 0; k < 4; ++k) p -= FirstInterval(state, p, t.P2[1])[2] - t.P1[2];
  const StateVector swept = FirstInterval(state, p, t.P2[1]);
  EXPECT_TRUE(RelativelyNear(swept[1], t.Q1[2], 1e-12));
  EXPECT_TRUE(RelativelyNear(swept[3], t.Q2[2], 1e-9));
  EXPECT_TRUE(RelativelyNear(swept[4], t.P2[2], 1e-12));
  EXPECT_NE(p, t.P1[1]);
  EXPECT_LT(Abs(p - t.P1[1]), 1e-3 * state.P1Guess);
}

// Within tolerance on the very first sweep is not enough for the die's own law
// (ShootingIteration.cpp: a lagging melt's is another matter): convergence is only
// accepted after a sign change has been bracketed and interpolated.
TEST(ShootingIteration, FirstSweepWithinToleranceStillSteps) {
  ModelState state = CaseWith();
  const RunConstants run = PrepareRun(state);

  // Newton on both entrance pressures with the first sweep's viscosities.
  auto farEnd = [&](double p1, double p2) {
    ModelState trial = state;
    trial.table.P1[1] = p1;
    trial.table.P2[1] = p2;
    MarchingSweep(trial, run);
    return std::pair{trial.table.Q1[kStations].v, trial.table.Q2[kStations].v};
  };
  double p1 = state.P1Guess.v;
  double p2 = state.P2Guess.v;
  for (int k = 0; k < 8; ++k) {
    const auto [f1, f2] = farEnd(p1, p2);
    const double h = 1.0;
    const auto [a1, a2] = farEnd(p1 + h, p2);
    const auto [b1, b2] = farEnd(p1, p2 + h);
    const double j11 = (a1 - f1) / h, j21 = (a2 - f2) / h, j12 = (b1 - f1) / h, j22 = (b2 - f2) / h;
    const double det = j11 * j22 - j12 * j21;
    p1 -= (j22 * f1 - j12 * f2) / det;
    p2 -= (-j21 * f1 + j11 * f2) / det;
  }
  state.table.P1[1] = p1;
  state.table.P2[1] = p2;
  {
    ModelState first = state;
    MarchingSweep(first, run);
    ASSERT_TRUE(FarEndFlowsVanish(first));
  }
  ShootingResult result;
  ShootingIteration(state, run, result);
  EXPECT_TRUE(result.converged);
  EXPECT_GE(result.sweeps, 3);  // a step of 0.1 P1Guess, a bracket, an interpolated trial
  EXPECT_TRUE(FarEndFlowsVanish(state));
}

TEST(ShootingBracket, SentinelsZeroFlowAndInterpolation) {
  // The sentinels alone form a "bracket"; the iteration always records a
  // flow before it looks, and one real flow never forms one.
  ShootingBracket b;
  b.Record(0.0, 5.0);  // zero is non-positive
  EXPECT_EQ(b.Qneg, 0.0);
  EXPECT_EQ(b.Pneg, 5.0);
  EXPECT_EQ(b.Qpos, -1.0);
  EXPECT_FALSE(b.SignChangeSeen());
  b.Record(-2.0, 100.0);
  b.Record(3.0, 200.0);
  ASSERT_TRUE(b.SignChangeSeen());
  EXPECT_DOUBLE_EQ(b.Interpolate().v, 140.0);  // zero of the line through (100, -2) and (200, 3)
  b.Reset();
  b.Record(-4.0, 300.0);
  EXPECT_FALSE(b.SignChangeSeen());
  EXPECT_EQ(b.Ppos, 200.0);  // the pressures outlive a reset

  EXPECT_EQ(StepPressure(1000.0, 0.0, 500.0, 0.1), 950.0);  // zero lowers the pressure
  EXPECT_EQ(StepPressure(1000.0, 1e-300, 500.0, 0.1), 1050.0);
}

// A lagging melt's bracket: an end replaced twice running halves the flow
// kept at the other end, which pulls the next interpolation towards it; the
// die's own bracket keeps both flows as they were measured.
TEST(ShootingBracket, HalvesTheRetainedEndOnlyUnderTheIllinoisRule) {
  for (const bool halve : {false, true}) {
    SCOPED_TRACE(halve);
    ShootingBracket b{.halveRetained = halve};
    b.Record(-2.0, 100.0);
    b.Record(3.0, 200.0);
    EXPECT_EQ(b.Qneg, -2.0);  // the sides alternate: nothing halved
    b.Record(1.0, 150.0);     // the positive end again
    EXPECT_EQ(b.Qneg, halve ? -1.0 : -2.0);
    EXPECT_DOUBLE_EQ(b.Interpolate().v, halve ? 125.0 : 150.0 - 50.0 / 3.0);
    EXPECT_DOUBLE_EQ(b.Slope().v, halve ? 2.0 / 50.0 : 3.0 / 50.0);
    b.Record(0.5, 140.0);  // and again: halved once more
    EXPECT_EQ(b.Qneg, halve ? -0.5 : -2.0);

    // A reset forgets the run of sides: two records after it halve nothing.
    b.Reset();
    b.Record(4.0, 130.0);
    b.Record(-6.0, 160.0);
    b.Record(2.0, 135.0);
    EXPECT_EQ(b.Qneg, -6.0);
  }
}

TEST(ShootingBracket, ToleranceIsRelativeAndStrict) {
  EXPECT_FALSE(WithinTolerance(1e-5, 1.0));
  EXPECT_FALSE(WithinTolerance(-1e-5, 1.0));
  EXPECT_TRUE(WithinTolerance(std::nextafter(1e-5, 0.0), 1.0));
  EXPECT_TRUE(WithinTolerance(3e-4, 33.0));
  EXPECT_FALSE(WithinTolerance(3.4e-4, 33.0));
  EXPECT_THROW(WithinTolerance(1e-6, 0.0), FloatingPointFault);
}

// A case whose cavity-1 iteration gives up after 50 trials leaves the results
// of the last converged run in place.
TEST(RunSolver, FailureAfterFiftyTrialsKeepsEarlierResults) {
  ModelState state = CaseWith();
  ASSERT_TRUE(RunSolver(state).converged());
  const ModelState converged = state;

  FieldTexts texts = FieldTexts::Defaults();
  texts.parameters[FindParameter("H1")] = "0.14";
  texts.parameters[FindParameter("H2")] = "0.08";
  texts.parameters[FindParameter("Qin")] = "300";
  ReadDieInput(state.input, texts);
  const SolverOutcome outcome = RunSolver(state);
  EXPECT_EQ(outcome.kind, Outcome::NotConverged);
  EXPECT_EQ(outcome.message, "Sorry, this case does not converge.");
  EXPECT_EQ(outcome.sweeps, 50);
  EXPECT_EQ(outcome.outerCycles, 1);
  EXPECT_EQ(state.table.RTime, converged.table.RTime);
  EXPECT_EQ(state.table.Q_DIFF1, converged.table.Q_DIFF1);
  EXPECT_EQ(state.table.Q_DIFF2, converged.table.Q_DIFF2);
  EXPECT_EQ(state.DelQ2Rms, converged.DelQ2Rms);
  EXPECT_EQ(state.Uniformity, converged.Uniformity);
  EXPECT_NE(state.table.P1, converged.table.P1);  // the profile is the last sweep's
}

// With no step base for cavity 2 its pressure never moves: every outer cycle
// converges in cavity 1 and fails in cavity 2, until the cycle limit.
TEST(ShootingIteration, StuckCavityTwoPressureEndsAtTheCycleLimit) {
  ModelState state = CaseWith();
  const RunConstants run = PrepareRun(state);
  state.table.P2[1] = 0.5 * state.P2Guess;
  const Real P2 = state.table.P2[1];
  state.P2Guess = 0.0;
  ShootingResult result;
  ShootingIteration(state, run, result);
  EXPECT_FALSE(result.converged);
  EXPECT_EQ(result.outerCycles, kMaxOuterCycles);
  EXPECT_EQ(state.table.P2[1], P2);
  EXPECT_LT(std::abs(state.table.Q1[kStations].v / 33.0), 1e-5);
}

// A case the window accepts that cycles between two cavity-2 pressures.
TEST(RunSolver, EndlessOuterIterationIsCut) {
  ModelState state = CaseWith({{"H1", "0.14"}, {"H2", "0.14"}, {"Qin", "100"}});
  const SolverOutcome outcome = RunSolver(state);
  EXPECT_EQ(outcome.kind, Outcome::NotConverged);
  EXPECT_EQ(outcome.message, "Sorry, this case does not converge.");
  EXPECT_EQ(outcome.outerCycles, kMaxOuterCycles);
}

// Every way a run can end has its own kind, with the program's message; the
// kind is decided where the failure happens, not from the message.
TEST(RunSolver, EachFailureHasItsKindAndMessage) {
  using K = Outcome;
  struct Failing {
    test::TextChanges changes;
    K kind;
    std::string_view message;
  };
  const Failing cases[] = {
      {{{"Lin1", "0"}}, K::Code001, kCode001Message},  // slot-1 leak through a slot of length 0
      {{{"L2", "0"}}, K::Code002, kCode002Message},
      {{{"Qin", "0"}}, K::FloatingPointFault, "Floating point division by zero"},
      {{{"H1", "0.14"}, {"H2", "0.08"}, {"Qin", "300"}}, K::NotConverged, kNotConvergedMessage},
  };
  for (const Failing& c : cases) {
    SCOPED_TRACE(c.message);
    ModelState state = CaseWith(c.changes);
    const SolverOutcome outcome = RunSolver(state);
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_FALSE(outcome.converged());
    EXPECT_EQ(outcome.guardedEvaluationFailed(), c.kind == K::Code001 || c.kind == K::Code002);
  }
}

TEST(ReadDieInputFailure, NamesTheFailureOfReading) {
  using K = Outcome;
  DieInput input;
  FieldTexts texts = FieldTexts::Defaults();
  EXPECT_EQ(ReadDieInputFailure(input, texts), std::nullopt);
  EXPECT_EQ(input.Qin, 33.0);

  texts.parameters[FindParameter("Rho")] = "1,2";
  const std::optional<SolverOutcome> notANumber = ReadDieInputFailure(input, texts);
  ASSERT_TRUE(notANumber.has_value());
  EXPECT_EQ(notANumber->kind, K::NotANumber);
  EXPECT_EQ(notANumber->message, "'1,2' is not a valid floating point value");
  EXPECT_TRUE(ReadDieInputFailure(input, texts, ',') == std::nullopt);  // the locale's mark

  texts = FieldTexts::Defaults();
  texts.parameters[FindParameter("W")] = "0";
  const std::optional<SolverOutcome> fault = ReadDieInputFailure(input, texts);
  ASSERT_TRUE(fault.has_value());
  EXPECT_EQ(fault->kind, K::FloatingPointFault);
  EXPECT_EQ(fault->message, "Floating point division by zero");  // Theta = arctan(0.5 / 0)
}

class PostProcessTest : public ::testing::Test {
 protected:
  RunConstants Prepare(const char* Qin) {
    state_ = CaseWith({{"Qin", Qin}});
    return PrepareRun(state_);  // the initial pass leaves an even share in every interval
  }
  ModelState state_;
};

TEST_F(PostProcessTest, EvenExitFlowIsPerfectlyUniform) {
  const RunConstants run = Prepare("100");
  PostProcess(state_, run);
  for (int i = 1; i <= kIntervals; ++i) EXPECT_EQ(state_.table.Q_DIFF2[i], 0.0);
  EXPECT_EQ(state_.DelQ2Rms, 0.0);
  EXPECT_EQ(state_.Uniformity, 1.0);

  const RunConstants run33 = Prepare("33");  // 0.33 per share: uniform to rounding
  PostProcess(state_, run33);
  EXPECT_NEAR(state_.Uniformity.v, 1.0, 1e-14);
  EXPECT_NEAR(state_.table.Q_DIFF2[50].v, 0.0, 1e-12);
}

TEST_F(PostProcessTest, UnevenAndReversedLeaks) {
  const RunConstants run = Prepare("100");
  StationTable& t = state_.table;
  for (int i = 1; i <= kIntervals; ++i) t.DelQ2[i] = i % 2 ? 3.0 : -1.0;  // mean 1, RMS deviation 2
  t.DelQ1[7] = -t.DelQ1[7];
  PostProcess(state_, run);
  EXPECT_EQ(state_.DelQ2Rms, 2.0);
  EXPECT_EQ(state_.Uniformity, -1.0);
  EXPECT_EQ(t.Q_DIFF2[1], 200.0);
  EXPECT_EQ(t.Q_DIFF2[2], -200.0);
  EXPECT_EQ(t.Q_DIFF1[7], -200.0);
  // Flow back through slot 1 subtracts its crossing time.
  EXPECT_LT(t.RTime[7], t.RTime[6]);
  EXPECT_EQ(FormatReal(state_.Uniformity.v, FloatFormat::Fixed, 6, 4), "-1.0000");
}

// Whole reports, byte for byte, against reports kept in tests/data that a
// separate implementation of the same calculation produced.
struct ReferenceReport {
  const char* file;
  test::TextChanges changes;
};

class ReferenceReports : public ::testing::TestWithParam<ReferenceReport> {};

TEST_P(ReferenceReports, SameBytes) {
  ModelState state = CaseWith(GetParam().changes);
  ASSERT_TRUE(RunSolver(state).converged());
  std::string report;
  for (const std::string& line : InputSectionLines(state.input)) report += line + "\r\n";
  for (const std::string& line : ResultLines(state)) report += line + "\r\n";

  std::ifstream in(std::string(TARNIVEL_TEST_DATA_DIR) + "/" + GetParam().file, std::ios::binary);
  ASSERT_TRUE(in.is_open()) << GetParam().file;
  std::ostringstream expected;
  expected << in.rdbuf();
  EXPECT_EQ(report, expected.str());
}

INSTANTIATE_TEST_SUITE_P(Cases, ReferenceReports,
                         ::testing::Values(ReferenceReport{"default-report.txt", {}},
                                           ReferenceReport{"qin-100-report.txt", {{"Qin", "100"}}},
                                           ReferenceReport{"taper-0.3-report.txt",
                                                           {{"TaperGamma", "0.3"}, {"Lend1", "2.0"}}}),
                         [](const auto& info) {
                           std::string name = info.param.file;
                           name = name.substr(0, name.find("-report"));
                           for (char& c : name) {
                             if (c == '-' || c == '.') c = '_';
                           }
                           return name;
                         });

TEST(RmsDeviation, DividesByTheCount) {
  Column values{};
  values[1] = 1.0;
  values[2] = 3.0;
  EXPECT_EQ(RmsDeviation(2, values, 2.0), 1.0);
  EXPECT_EQ(RmsDeviation(1, values, 1.0), 0.0);
}

}  // namespace
}  // namespace tarnivel
