// The Cross-WLF law of material databases: its formula, its reduction to the
// Cross law with a WLF shift at D3 = 0, and dies whose viscosity depends on
// the local pressure, in both solving modes.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "MeltLaws.h"
#include "SolverFixtures.h"
#include "solver/Melt.h"
#include "solver/NewtonSystem.h"
#include "solver/PreciseSolver.h"
#include "solver/RunSolver.h"

namespace tarnivel {
namespace {

using test::CaseWith;
using test::RelativelyNear;

constexpr double kMeltC = 230.0;
constexpr double kD3 = 1.5e-7;  // K/Pa

// A general-purpose polystyrene's constants of the order a database gives.
MeltLaw Polystyrene(double d3) { return test::CrossWlf(0.25, 3.0e4, 4.8e10, 373.15, d3, 25.7, 61.06); }

// The law written out again, with D3 p taken out of the denominator (A2 +
// D3 p + T - T* = A2 + T - D2).
double HandViscosity(const MeltLaw& law, double temperatureC, double pressure, double rate) {
  const double T = temperatureC + 273.15;
  const double eta0 = law.d1 * std::exp(-law.a1 * (T - law.d2 - law.d3 * pressure) / (law.a2 + T - law.d2));
  return eta0 / (1.0 + std::pow(eta0 * rate / law.tauStar, 1.0 - law.n));
}

double LawViscosity(const MeltLaw& law, double temperatureC, double pressure, double rate) {
  return Viscosity(law, rate, LawShiftFactor(law, temperatureC, pressure));
}

TEST(CrossWlf, ViscosityIsTheDataSheetFormula) {
  // By hand at 230 C: eta0 = 4.8e10 exp(-25.7 (503.15 - 373.15) / (61.06 + 130)).
  EXPECT_NEAR(LawViscosity(Polystyrene(kD3), kMeltC, 0.0, 0.0), 1221.4737989226692, 1e-9);
  EXPECT_NEAR(LawViscosity(Polystyrene(kD3), kMeltC, 0.0, 100.0), 315.92806808669326, 1e-10);
  EXPECT_NEAR(LawViscosity(Polystyrene(kD3), kMeltC, 50e6, 100.0), 471.2497380827204, 1e-10);
  struct Point {
    double temperatureC, pressure, rate;
  };
  const std::vector<Point> points{{180, 0, 1e-3}, {200, 20e6, 1}, {230, 60e6, 300}, {260, 160e6, 1e4}, {300, 1e5, 50}};
  for (const Point& p : points) {
    SCOPED_TRACE(p.temperatureC);
    const MeltLaw law = Polystyrene(kD3);
    const double hand = HandViscosity(law, p.temperatureC, p.pressure, p.rate);
    EXPECT_NEAR(LawViscosity(law, p.temperatureC, p.pressure, p.rate), hand, 1e-13 * hand);
    const double T = p.temperatureC + 273.15;
    const double rest = CrossWlfRestViscosity(law, T, p.pressure);
    EXPECT_NEAR(rest, HandViscosity(law, p.temperatureC, p.pressure, 0.0), 1e-13 * rest);
  }
}

// At D3 = 0 the law is the Cross law eta0 = D1, lambda = D1 / tau* with the
// WLF shift about D2 (C1 = A1 / ln 10, C2 = A2): the same viscosities to
// rounding, and the same die in both modes.
TEST(CrossWlf, WithoutPressureItIsTheCrossLawWithItsWlfShift) {
  const MeltLaw law = Polystyrene(0.0);
  const MeltLaw cross = CrossWlfAsCross(law);
  for (const double t : {150.0, 200.0, 230.0, 280.0}) {
    for (const double rate : {1e-2, 1.0, 1e3}) {
      const double eta = Viscosity(cross, rate, ShiftFactor(cross.shift, t));
      EXPECT_NEAR(LawViscosity(law, t, 0.0, rate), eta, 1e-13 * eta) << t << " C, " << rate << " 1/s";
    }
  }
  ModelState crossWlfDie = CaseWith();
  SetMelt(crossWlfDie.input, law, kMeltC);
  ModelState crossDie = CaseWith();
  SetMelt(crossDie.input, cross, kMeltC);
  EXPECT_FALSE(crossWlfDie.input.melt->pressureDependent());
  ModelState a = crossWlfDie, b = crossDie;
  ASSERT_TRUE(RunSolver(a).converged());
  ASSERT_TRUE(RunSolver(b).converged());
  EXPECT_TRUE(RelativelyNear(a.table.P1[1], b.table.P1[1], 1e-10));
  EXPECT_NEAR(a.Uniformity.v, b.Uniformity.v, 1e-10);
  ModelState c = crossWlfDie, d = crossDie;
  ASSERT_TRUE(RunPreciseSolver(c).converged());
  ASSERT_TRUE(RunPreciseSolver(d).converged());
  EXPECT_TRUE(RelativelyNear(c.table.P1[1], d.table.P1[1], 1e-10));
  EXPECT_NEAR(c.Uniformity.v, d.Uniformity.v, 1e-10);
}

ModelState PressuredDie(double d3) {
  ModelState state = CaseWith();
  SetMelt(state.input, Polystyrene(d3), kMeltC);
  return state;
}

// s(p) = eta0(T, p) / eta0(T, 0) by hand.
double HandShift(const MeltLaw& law, double pressure) {
  const double T = kMeltC + 273.15;
  return std::exp(law.a1 * law.d3 * pressure / (law.a2 + T - law.d2));
}

// A slot interval takes the viscosity at the mean of its ends' pressures.
TEST(CrossWlf, SlotLeakAtTheMeanPressure) {
  const ModelState pressured = PressuredDie(kD3);
  const ModelState plain = PressuredDie(0.0);
  const SlotLeakTerms leak(pressured.input, Real(0.05), Real(3.0), Real(0.5));
  const SlotLeakTerms plainLeak(plain.input, Real(0.05), Real(3.0), Real(0.5));
  for (const auto& [pA, pB] : {std::pair{30e6, 10e6}, {5e6, 0.0}, {0.0, 0.0}}) {
    const double d = pA - pB + 1e6;
    const double expected = plainLeak(Real(d)).v / HandShift(Polystyrene(kD3), (pA + pB) / 2.0);
    EXPECT_NEAR(leak(Real(d), Real(pA), Real(pB)).v, expected, 1e-12 * expected) << pA << " " << pB;
    EXPECT_EQ(plainLeak(Real(d), Real(pA), Real(pB)).v, plainLeak(Real(d)).v);
  }
}

// A die at 20-30 MPa: the melt under pressure is stiffer, the entrance
// pressure higher; both modes solve the same equations, each cavity station
// at its own pressure.
TEST(CrossWlf, PressureRaisesTheEntrancePressureAlikeInBothModes) {
  ModelState shot = PressuredDie(kD3);
  ModelState precise = PressuredDie(kD3);
  ModelState shotPlain = PressuredDie(0.0);
  ModelState precisePlain = PressuredDie(0.0);
  ASSERT_TRUE(RunSolver(shot).converged());
  ASSERT_TRUE(RunSolver(shotPlain).converged());
  const PreciseOutcome outcome = RunPreciseSolver(precise);
  ASSERT_TRUE(outcome.converged()) << outcome.message;
  EXPECT_LE(outcome.check.maxIntervalMismatchUlps, kPreciseRoundingUlps);
  ASSERT_TRUE(RunPreciseSolver(precisePlain).converged());
  EXPECT_TRUE(RelativelyNear(precise.table.P1[1], shot.table.P1[1], 1e-3));
  EXPECT_NEAR(precise.Uniformity.v, shot.Uniformity.v, 2e-4);
  EXPECT_GT(shot.table.P1[1].v, 1.05 * shotPlain.table.P1[1].v);
  EXPECT_GT(precise.table.P1[1].v, 1.05 * precisePlain.table.P1[1].v);

  // eta_app(Gamma, p) = s(p) eta_app(s(p) Gamma, 0), at the station's pressure.
  const Melt& atRest = *precisePlain.input.melt;
  for (const ModelState* solved : {&precise, &shot}) {
    const StationTable& t = solved->table;
    for (const int i : {2, 40, 90}) {
      const double s = HandShift(Polystyrene(kD3), t.P1[i].v);
      const double gamma = t.APP_SR_C1[i].v;
      const double expected = s * MeltCavityViscosity(atRest, Real(s * gamma)).v;
      // The shooting iteration's viscosities are those of the last sweep's profile.
      const double tolerance = solved == &precise ? 1e-10 : 1e-4;
      EXPECT_NEAR(t.APP_VIS_C1[i].v, expected, tolerance * expected) << i;
    }
  }
  // The report's slot columns: the law's viscosity at the wall's shear rate
  // and the slot's mean pressure over the interval.
  const StationTable& t = precise.table;
  for (const int i : {10, 60}) {
    const double p1 = (t.P1[i].v + t.P1[i + 1].v) / 2.0, p2 = (t.P2[i].v + t.P2[i + 1].v) / 2.0;
    const double slot1 = HandViscosity(Polystyrene(kD3), kMeltC, (p1 + p2) / 2.0, t.SR_S1[i].v);
    const double slot2 = HandViscosity(Polystyrene(kD3), kMeltC, p2 / 2.0, t.SR_S2[i].v);
    EXPECT_NEAR(t.VIS_S1[i].v, slot1, 1e-9 * slot1) << i;
    EXPECT_NEAR(t.VIS_S2[i].v, slot2, 1e-9 * slot2) << i;
  }
}

// Newton's matrix holds the pressure's derivative of every relation: it
// matches central differences of the residual.
TEST(CrossWlf, NewtonsMatrixMatchesDifferencesOfTheResidual) {
  ModelState solved = PressuredDie(kD3);
  ASSERT_TRUE(RunPreciseSolver(solved).converged());
  std::optional<precise::Die> die = precise::PreparedDie(PressuredDie(kD3).input);
  ASSERT_TRUE(die);
  const precise::Profile p = precise::ProfileOf(solved.table);
  BandedLinearSystem J(precise::kUnknowns, precise::kBelow, precise::kAbove);
  std::vector<double> r(precise::kUnknowns);
  precise::StepDerivatives B{};
  precise::ResidualAndJacobian(*die, p, r, J, B);
  double worst = 0.0;
  for (int col = 0; col < precise::kUnknowns; ++col) {
    std::vector<double> dx(precise::kUnknowns, 0.0);
    const double h = 1e-6;
    dx[col] = h;
    std::vector<double> up(precise::kUnknowns);
    std::vector<double> down(precise::kUnknowns);
    precise::Residual(*die, precise::Moved(*die, p, dx, 1.0), up);
    precise::Residual(*die, precise::Moved(*die, p, dx, -1.0), down);
    for (int row = 0; row < precise::kUnknowns; ++row) {
      const double difference = (up[row] - down[row]) / (2.0 * h);
      const double exact = J.InBand(row, col) ? J.At(row, col) : 0.0;
      worst = std::max(worst, std::abs(difference - exact) / std::max(1.0, std::abs(exact)));
    }
  }
  EXPECT_LT(worst, 1e-6);
}

}  // namespace
}  // namespace tarnivel
