// The general melt laws' slot and cavity relations: against closed forms
// (power law, Newtonian) and against a second, independent evaluation of the
// defining integrals (adaptive Gauss-Kronrod over the stress, with gamma(tau)
// found by bracketing on the law's own viscosity of MeltLaw.h).
#include <gtest/gtest.h>

#include <boost/math/quadrature/gauss_kronrod.hpp>
#include <boost/math/tools/roots.hpp>
#include <cmath>
#include <string>
#include <vector>

#include "MeltLaws.h"
#include "solver/Melt.h"

namespace tarnivel {
namespace {

using test::CarreauYasuda;
using test::Cross;
using test::PowerLaw;
using test::WithArrhenius;

double Relative(double a, double b) { return std::abs(a - b) / std::abs(b); }

// The second evaluation: tau(gamma) from the law's viscosity at the melt
// temperature, its inverse by TOMS 748 on ln gamma, and the moments by
// adaptive Gauss-Kronrod over tau.
struct Reference {
  MeltLaw law;
  double aT;
  double kink = 0.0;  // Pa, where a bounded power law changes piece: a break point of the quadrature

  double Stress(double gamma) const { return Viscosity(law, gamma, aT) * gamma; }
  double ShearRate(double tau) const {
    if (tau == 0.0) return 0.0;
    auto f = [&](double u) { return std::log(Stress(std::exp(u))) - std::log(tau); };
    double lo = -60.0, hi = 60.0;
    while (f(lo) > 0.0) lo -= 20.0;
    boost::uintmax_t iterations = 400;
    const auto root = boost::math::tools::toms748_solve(
        f, lo, hi, [](double a, double b) { return std::abs(a - b) <= 1e-15 * std::max(1.0, std::abs(a)); },
        iterations);
    return std::exp((root.first + root.second) / 2.0);
  }
  // c / tau^(k + 1) int_0^tau t^k gamma(t) dt, c = 2 (k = 1, slot) or 4 (k = 2, cavity),
  // over decades of the stress down to 1e-14 tau (below it the rest is far
  // below rounding: the integrand falls at least as t^(k + 1)).
  double Moment(double tau, int k) const {
    using boost::math::quadrature::gauss_kronrod;
    const auto integrand = [&](double s) { return std::pow(s, k) * ShearRate(s); };
    double integral = 0.0;
    for (int decade = 13; decade >= 0; --decade) {
      const double from = tau * std::pow(10.0, -decade - 1), to = tau * std::pow(10.0, -decade);
      if (kink > from && kink < to) {
        integral += gauss_kronrod<double, 31>::integrate(integrand, from, kink, 8, 1e-13);
        integral += gauss_kronrod<double, 31>::integrate(integrand, kink, to, 8, 1e-13);
      } else {
        integral += gauss_kronrod<double, 31>::integrate(integrand, from, to, 8, 1e-13);
      }
    }
    return (k == 1 ? 2.0 : 4.0) * integral / std::pow(tau, k + 1.0);
  }
};

struct LawCase {
  std::string name;
  MeltLaw law;
  double temperatureC;
};

std::vector<LawCase> GeneralLaws() {
  return {
      {"Cross LDPE", Cross(2400.0, 0.35, 0.32), 210.0},
      {"Cross nearly Newtonian", Cross(800.0, 0.02, 0.9), 0.0},
      {"Cross thickening", Cross(50.0, 1.5, 1.4), 0.0},
      {"Cross shifted hot", WithArrhenius(Cross(2400.0, 0.35, 0.32), 210.0, 45000.0), 250.0},
      {"Carreau-Yasuda a=2", CarreauYasuda(5000.0, 1.2, 0.3, 2.0, 0.0), 0.0},
      {"Carreau-Yasuda broad with eta_inf", CarreauYasuda(300.0, 0.05, 0.2, 0.4, 2.0), 0.0},
      {"Carreau-Yasuda sharp", CarreauYasuda(1.0e4, 3.0, 0.45, 6.0, 0.0), 0.0},
      {"Carreau-Yasuda shifted cold", WithArrhenius(CarreauYasuda(5000.0, 1.2, 0.3, 2.0, 0.0), 200.0, 60000.0), 170.0},
      {"power law bounded", PowerLaw(2000.0, 0.4, 5.0e4), 0.0},
      {"power law thickening bounded", PowerLaw(3.0, 1.3, 40.0), 0.0},
  };
}

// Wall shear rates (times 1 / lambda or the law's own rate) from far below
// to far above the transition, some outside the table.
const double kRates[] = {1e-9, 1e-4, 3e-2, 1.0, 37.0, 1e3, 1e6, 1e17};

double OwnRate(const MeltLaw& law) { return law.kind == LawKind::PowerLaw ? 1.0 : 1.0 / law.lambda; }

TEST(MeltRelations, AgreeWithAnIndependentQuadratureOverTheStress) {
  for (const LawCase& c : GeneralLaws()) {
    SCOPED_TRACE(c.name);
    const Melt melt(c.law, c.temperatureC);
    Reference reference{c.law, melt.shiftFactor()};
    if (c.law.kind == LawKind::PowerLaw) {
      reference.kink = c.law.etaMax * std::pow(c.law.etaMax / c.law.K, 1.0 / (c.law.n - 1.0));
    }
    for (const double scaled : kRates) {
      const double gamma = scaled * OwnRate(c.law);
      SCOPED_TRACE(gamma);
      const double tau = reference.Stress(gamma);
      const double f = reference.Moment(tau, 1);
      const double Gamma = reference.Moment(tau, 2);
      EXPECT_LT(Relative(melt.SlotRate(tau), f), 1e-10);
      EXPECT_LT(Relative(melt.CavityStress(Gamma).value, tau), 1e-10);
      const SlotWall wall = melt.SlotWallAt(f);
      EXPECT_LT(Relative(wall.stress, tau), 1e-10);
      EXPECT_LT(Relative(wall.shearRate, gamma), 1e-9);
      EXPECT_LT(Relative(wall.viscosity, Viscosity(c.law, gamma, melt.shiftFactor())), 1e-9);
    }
  }
}

// Dense sweeps through the table against its own exact evaluation: the
// interpolation everywhere in between the nodes, not only where the build
// checked it.
TEST(MeltRelations, TableMatchesTheExactIntegralsBetweenItsNodes) {
  for (const LawCase& c : GeneralLaws()) {
    SCOPED_TRACE(c.name);
    const Melt melt(c.law, 0.0);
    const MeltLaw reference = [&] {
      MeltLaw law = c.law;
      law.shift = {};
      return law;
    }();
    const Melt atReference(reference, 0.0);
    double worst = 0.0;
    for (double e = -12.0; e <= 12.0; e += 0.0137) {
      const Melt::Exact exact = atReference.ExactAtShearRate(std::pow(10.0, e) * OwnRate(c.law));
      worst = std::max(worst, Relative(atReference.SlotRate(exact.stress), exact.slotRate));
      worst = std::max(worst, Relative(atReference.CavityStress(exact.cavityRate).value, exact.stress));
      worst = std::max(worst, Relative(atReference.SlotWallAt(exact.slotRate).stress, exact.stress));
    }
    EXPECT_LT(worst, 1e-10);
  }
}

TEST(MeltRelations, PowerLawAndNewtonianClosedForms) {
  const double K = 2000.0, n = 0.4;
  const Melt power(PowerLaw(K, n, 0.0), 0.0);
  const Melt newtonian(CarreauYasuda(700.0, 2.0, 1.0, 2.0, 0.0), 0.0);  // n = 1: eta = eta0 everywhere
  const Melt halfCross(Cross(700.0, 2.0, 1.0), 0.0);                    // n = 1: eta = eta0 / 2
  for (const double tau : {1e-3, 0.7, 55.0, 4.0e4, 3.0e6}) {
    SCOPED_TRACE(tau);
    EXPECT_LT(Relative(power.SlotRate(tau), std::pow(tau / K, 1.0 / n) * 2.0 * n / (2.0 * n + 1.0)), 1e-14);
    EXPECT_LT(Relative(newtonian.SlotRate(tau), 2.0 * tau / (3.0 * 700.0)), 1e-10);
    EXPECT_LT(Relative(halfCross.SlotRate(tau), 2.0 * tau / (3.0 * 350.0)), 1e-10);
    const double Gamma = tau / 700.0;
    EXPECT_LT(Relative(newtonian.CavityStress(Gamma).value, tau), 1e-10);
    EXPECT_LT(Relative(power.CavityStress(Gamma).value, K * std::pow(Gamma * (3.0 * n + 1.0) / (4.0 * n), n)), 1e-14);
  }
  // The rest viscosity where a cavity has no flow.
  EXPECT_EQ(Melt(PowerLaw(K, n, 5.0e4), 0.0).ViscosityAtRest(), 5.0e4);
  EXPECT_EQ(newtonian.ViscosityAtRest(), 700.0);
  const Melt hot(WithArrhenius(Cross(2400.0, 0.35, 0.32), 210.0, 45000.0), 250.0);
  EXPECT_DOUBLE_EQ(hot.ViscosityAtRest(), 2400.0 * hot.shiftFactor());
  EXPECT_LT(hot.shiftFactor(), 1.0);
}

// Far from the law's own rate (here 10^90 times above or below it, where a
// large shift puts the rates of a die) a Cross or Carreau-Yasuda law is
// Newtonian or a power law to rounding, and its relations are theirs:
// Newtonian eta: f = 2 tau / (3 eta), Gamma = tau / eta; power law K, n:
// f = (tau / K)^(1/n) 2 n / (2 n + 1), Gamma = (tau / K)^(1/n) 4 n / (3 n + 1).
TEST(MeltRelations, FarFromTheLawsOwnRateTheRelationsAreItsAsymptotes) {
  struct Asymptote {
    double K;  // Pa.s^n (the viscosity when n = 1)
    double n;
  };
  struct Case {
    std::string name;
    MeltLaw law;
    double temperatureC;
    Asymptote low, high;  // at the reference temperature
  };
  const double eta0 = 2400.0, lambda = 0.35;
  MeltLaw shifted = Cross(100.0, 10.0, 0.3);
  shifted.shift.kind = ShiftKind::Wlf;  // aT = 10^8.7 at 150 deg C
  shifted.shift.referenceC = 200.0;
  shifted.shift.c1 = 8.7;
  shifted.shift.c2 = 100.0;
  const std::vector<Case> cases{
      {"Cross thinning", Cross(eta0, lambda, 0.32), 0.0, {eta0, 1.0}, {eta0 * std::pow(lambda, -0.68), 0.32}},
      {"Cross thickening", Cross(eta0, lambda, 1.4), 0.0, {eta0 * std::pow(lambda, 0.4), 1.4}, {eta0, 1.0}},
      {"Cross at a large shift", shifted, 150.0, {100.0, 1.0}, {100.0 * std::pow(10.0, -0.7), 0.3}},
      {"Carreau-Yasuda",
       CarreauYasuda(eta0, lambda, 0.3, 0.7, 0.0),
       0.0,
       {eta0, 1.0},
       {eta0 * std::pow(lambda, -0.7), 0.3}},
      {"Carreau-Yasuda with eta_inf", CarreauYasuda(eta0, lambda, 0.5, 2.0, 3.0), 0.0, {eta0, 1.0}, {3.0, 1.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Melt melt(c.law, c.temperatureC);
    const double aT = melt.shiftFactor();
    for (const double scaled : {1e-90, 1e90}) {
      SCOPED_TRACE(scaled);
      const Asymptote& a = scaled < 1.0 ? c.low : c.high;
      const double gamma = scaled / (c.law.lambda * aT);   // at the melt temperature
      const double tau = a.K * std::pow(aT * gamma, a.n);  // tau(gamma, T) = tau_ref(aT gamma)
      const double root = std::pow(tau / a.K, 1.0 / a.n) / aT;
      const double f = root * 2.0 * a.n / (2.0 * a.n + 1.0);
      const double Gamma = root * 4.0 * a.n / (3.0 * a.n + 1.0);
      EXPECT_LT(Relative(melt.SlotRate(tau), f), 1e-12);
      EXPECT_LT(Relative(melt.CavityStress(Gamma).value, tau), 1e-12);
      const SlotWall wall = melt.SlotWallAt(f);
      EXPECT_LT(Relative(wall.stress, tau), 1e-12);
      EXPECT_LT(Relative(wall.shearRate, gamma), 1e-12);
      EXPECT_LT(std::abs(wall.index - a.n), 1e-12);
    }
  }
}

// The slopes the precise mode's Jacobian takes, against central differences.
// A cursor only skips the table's search: through one, every relation gives
// the bits it gives without, on a walk through cells, segments and beyond the
// table's ends and back.  One cursor serves two melts and two relations in
// turn, whose tables' keys coincide (the same reduced units; a cavity rate of
// stress / eta0), so a cell left by another table or relation would be found
// "in range" and must not be trusted.
TEST(MeltRelations, ACursorGivesTheSearchsValues) {
  const double eta0 = 2400.0;
  const Melt a(Cross(eta0, 0.35, 0.32), 0.0);
  const Melt b(Cross(eta0, 0.35, 0.6), 0.0);
  MeltCursor shared;
  MeltCursor own;
  std::vector<double> walk;
  for (double x = 1e-3; x < 1e15; x *= 1.013) walk.push_back(x);
  for (double x = 1e15; x > 1e-3; x /= 1.07) walk.push_back(x);
  for (const double x : walk) {
    for (const Melt* melt : {&a, &b}) {
      ASSERT_EQ(melt->SlotRate(x, &own), melt->SlotRate(x)) << x;
      ASSERT_EQ(melt->SlotRate(x, &shared), melt->SlotRate(x)) << x;
      const double Gamma = x / eta0;
      ASSERT_EQ(melt->CavityStressValue(Gamma, &shared), melt->CavityStressValue(Gamma)) << x;
      const ValueSlope f = melt->SlotRateAndSlope(x, &shared);
      ASSERT_EQ(f.value, melt->SlotRateAndSlope(x).value) << x;
      ASSERT_EQ(f.slope, melt->SlotRateAndSlope(x).slope) << x;
      const ValueSlope tau = melt->CavityStress(Gamma, &shared);
      ASSERT_EQ(tau.value, melt->CavityStress(Gamma).value) << x;
      ASSERT_EQ(tau.slope, melt->CavityStress(Gamma).slope) << x;
    }
  }
}

TEST(MeltRelations, SlopesMatchDifferences) {
  for (const LawCase& c : GeneralLaws()) {
    SCOPED_TRACE(c.name);
    const Melt melt(c.law, c.temperatureC);
    for (const double scaled : {1e-3, 0.5, 20.0, 3e3}) {
      const double tau = Viscosity(c.law, scaled * OwnRate(c.law), melt.shiftFactor()) * scaled * OwnRate(c.law);
      const double h = 1e-6 * tau;
      const double slot = (melt.SlotRate(tau + h) - melt.SlotRate(tau - h)) / (2.0 * h);
      EXPECT_LT(Relative(melt.SlotRateAndSlope(tau).slope, slot), 1e-6);
      const double Gamma = melt.SlotRate(tau);
      const double g = 1e-6 * Gamma;
      const double cavity = (melt.CavityStress(Gamma + g).value - melt.CavityStress(Gamma - g).value) / (2.0 * g);
      EXPECT_LT(Relative(melt.CavityStress(Gamma).slope, cavity), 1e-6);
    }
  }
}

}  // namespace
}  // namespace tarnivel
