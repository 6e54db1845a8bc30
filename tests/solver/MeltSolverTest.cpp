// Dies with a general melt law, in both solving modes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "MeltLaws.h"
#include "SolverFixtures.h"
#include "solver/Melt.h"
#include "solver/PreciseSolver.h"
#include "solver/RunSolver.h"

namespace tarnivel {
namespace {

using test::CarreauYasuda;
using test::CaseWith;
using test::Cross;
using test::RelativelyNear;
using test::TextChanges;
using test::WithArrhenius;

ModelState DieWith(const MeltLaw& law, double temperatureC, const TextChanges& changes = {}) {
  ModelState state = CaseWith(changes);
  SetMelt(state.input, law, temperatureC);
  return state;
}

struct Solved {
  ModelState shot;
  SolverOutcome shooting;
  ModelState precise;
  PreciseOutcome outcome;
};

Solved SolveBoth(const ModelState& die) {
  Solved s{die, {}, die, {}};
  s.shooting = RunSolver(s.shot);
  s.outcome = RunPreciseSolver(s.precise);
  return s;
}

void ExpectCheckedPrecise(const PreciseOutcome& outcome) {
  ASSERT_TRUE(outcome.converged()) << outcome.message;
  EXPECT_LE(outcome.check.maxIntervalMismatchUlps, kPreciseRoundingUlps);
  EXPECT_LE(std::abs(outcome.check.farEndFlow1), kPreciseFarEndTolerance);
  EXPECT_LE(std::abs(outcome.check.farEndFlow2), kPreciseFarEndTolerance);
}

// The power law with K = Eta0 / Gamma0^(n - 1) and eta_max = EtaCr is the
// die's own law wherever the plateau is not reached; with a small GammaCr
// only the flowless cavity 2 at station 1 is on it, in both.  (With
// GammaCr = 1e-6 the plateau viscosity there is so large that the shooting
// iteration fails on both; the precise mode solves both.)
TEST(MeltSolver, PowerLawReproducesTheDiesOwnLawWhosePlateauServesOnlyTheFlowlessStation) {
  struct Case {
    TextChanges changes;
    bool shootingConverges;  // on the die's own law
  };
  const std::vector<Case> cases{{{{"GammaCr", "1e-6"}}, false},
                                {{{"GammaCr", "1e-5"}}, false},
                                {{{"GammaCr", "1e-6"}, {"PowerN", "0.7"}, {"Qin", "80"}}, true}};
  for (const auto& [changes, shootingConverges] : cases) {
    SCOPED_TRACE(changes.size());
    const ModelState own = CaseWith(changes);
    MeltLaw law;
    law.kind = LawKind::PowerLaw;
    law.n = own.input.PowerN.v;
    law.K = (own.input.Eta0 / Power(own.input.Gamma0, own.input.PowerN - 1.0)).v;
    law.etaMax = own.input.EtaCr.v;
    const Solved seed = SolveBoth(own);
    const Solved general = SolveBoth(DieWith(law, 20.0, changes));
    ASSERT_EQ(seed.shooting.converged(), shootingConverges);
    EXPECT_EQ(general.shooting.converged(), shootingConverges) << general.shooting.message;
    if (shootingConverges) {
      EXPECT_TRUE(RelativelyNear(general.shot.table.P1[1], seed.shot.table.P1[1], 1e-9));
      EXPECT_TRUE(RelativelyNear(general.shot.Uniformity, seed.shot.Uniformity, 1e-9));
    }
    ASSERT_TRUE(seed.outcome.converged()) << seed.outcome.message;
    ExpectCheckedPrecise(general.outcome);
    EXPECT_TRUE(RelativelyNear(general.precise.table.P1[1], seed.precise.table.P1[1], 1e-9));
    EXPECT_TRUE(RelativelyNear(general.precise.Uniformity, seed.precise.Uniformity, 1e-9));
    // The report columns say the same.
    for (int i : {1, 37, 100}) {
      EXPECT_TRUE(RelativelyNear(general.precise.table.APP_VIS_C1[i], seed.precise.table.APP_VIS_C1[i], 1e-9));
      EXPECT_TRUE(RelativelyNear(general.precise.table.SR_S2[i], seed.precise.table.SR_S2[i], 1e-9));
      EXPECT_TRUE(RelativelyNear(general.precise.table.VIS_S2[i], seed.precise.table.VIS_S2[i], 1e-9));
      EXPECT_EQ(general.precise.table.N_S1[i], seed.precise.table.N_S1[i]);
    }
    EXPECT_EQ(general.precise.table.APP_VIS_C2[1], seed.precise.table.APP_VIS_C2[1]);  // at rest: EtaCr
  }
}

struct GeneralDie {
  const char* name;
  MeltLaw law;
  TextChanges changes;
};

void PrintTo(const GeneralDie& die, std::ostream* out) { *out << die.name; }

class GeneralLawDie : public ::testing::TestWithParam<GeneralDie> {};

TEST_P(GeneralLawDie, ShootingAndPreciseAgreeAndPreciseIsChecked) {
  const Solved s = SolveBoth(DieWith(GetParam().law, 0.0, GetParam().changes));
  ASSERT_TRUE(s.shooting.converged()) << s.shooting.message;
  ExpectCheckedPrecise(s.outcome);
  // A general law's precise solve needs no sweep: Newton starts from the assumed profile.
  EXPECT_EQ(s.outcome.start, PreciseStart::AssumedProfile);
  EXPECT_EQ(s.outcome.shooting.sweeps, 0);
  EXPECT_TRUE(RelativelyNear(s.precise.table.P1[1], s.shot.table.P1[1], 1e-3));
  EXPECT_NEAR(s.precise.Uniformity.v, s.shot.Uniformity.v, 2e-4);
  // The report columns are the law's: the leak's wall rate, the viscosity
  // there, the local index, and the cavity's apparent viscosity at rest where
  // cavity 2 has no flow.
  const Melt& melt = *s.precise.input.melt;
  const StationTable& t = s.precise.table;
  for (int i : {1, 50, 100}) {
    const double H = t.H2[i].v;
    const SlotWall wall = melt.SlotWallAt(std::abs(t.DelQ2[i].v) / (s.precise.input.W.v / 100.0) / (H * H / 4.0));
    EXPECT_DOUBLE_EQ(t.SR_S2[i].v, wall.shearRate);
    EXPECT_TRUE(RelativelyNear(t.VIS_S2[i].v, Viscosity(GetParam().law, wall.shearRate, 1.0), 1e-10));
    EXPECT_GT(t.N_S2[i].v, std::min(GetParam().law.n, 1.0) - 1e-12);
    EXPECT_LT(t.N_S2[i].v, 1.0);
  }
  EXPECT_EQ(t.APP_VIS_C2[1].v, melt.ViscosityAtRest());
  EXPECT_LT(t.APP_VIS_C1[1].v, melt.ViscosityAtRest());
}

INSTANTIATE_TEST_SUITE_P(Laws, GeneralLawDie,
                         ::testing::Values(GeneralDie{"Cross", Cross(60.0, 2.0, 0.4), {}},
                                           GeneralDie{"CrossHighFlow", Cross(60.0, 2.0, 0.4), {{"Qin", "60"}}},
                                           GeneralDie{"CarreauYasuda", CarreauYasuda(80.0, 1.5, 0.45, 1.5, 0.05), {}},
                                           GeneralDie{"CarreauYasudaTaper",
                                                      CarreauYasuda(60.0, 1.0, 0.4, 2.0, 0.0),
                                                      {{"TaperGamma", "0.5"}}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A Cross cavity's viscosity lags the profile by one sweep; the shooting
// iteration's rules for such a melt converge the default die with the Cross
// law that smooths its own (plateau EtaCr below GammaCr, its power law above)
// in about the sweeps of the own law, where the die's own bracketing took 70.
// The power law, whose relations are the own law's formulas, keeps the own
// law's rules: it needs the very sweeps the own law needs.
TEST(MeltSolver, ShootingOnALaggingViscosityTakesAboutTheOwnLawsSweeps) {
  const ModelState own = CaseWith();
  ModelState ownShot = own;
  const SolverOutcome ownOutcome = RunSolver(ownShot);
  ASSERT_TRUE(ownOutcome.converged());

  const Solved cross = SolveBoth(DieWith(Cross(10.0 / std::sqrt(50.0), 1.0 / 50.0, 0.5), 0.0));
  ASSERT_TRUE(cross.shooting.converged()) << cross.shooting.message;
  EXPECT_LE(cross.shooting.sweeps, ownOutcome.sweeps + 4);
  ExpectCheckedPrecise(cross.outcome);
  EXPECT_TRUE(RelativelyNear(cross.precise.table.P1[1], cross.shot.table.P1[1], 1e-4));
  EXPECT_NEAR(cross.precise.Uniformity.v, cross.shot.Uniformity.v, 1e-4);

  MeltLaw power;
  power.kind = LawKind::PowerLaw;
  power.n = own.input.PowerN.v;
  power.K = (own.input.Eta0 / Power(own.input.Gamma0, own.input.PowerN - 1.0)).v;
  power.etaMax = own.input.EtaCr.v;
  ModelState powerShot = DieWith(power, 0.0);
  const SolverOutcome powerOutcome = RunSolver(powerShot);
  ASSERT_TRUE(powerOutcome.converged());
  EXPECT_EQ(powerOutcome.sweeps, ownOutcome.sweeps);
  EXPECT_EQ(powerOutcome.outerCycles, ownOutcome.outerCycles);
}

// Time-temperature superposition: a die at temperature T with a shift is the
// die at the reference temperature with eta0 and lambda both multiplied by aT
// (for Cross: eta(gamma, T) = aT eta0 / (1 + (aT lambda gamma)^(1 - n))); and a
// Newtonian melt's pressures follow aT itself once inertia is negligible.
TEST(MeltSolver, TemperatureSweepFollowsTheShift) {
  const MeltLaw cross = WithArrhenius(Cross(60.0, 2.0, 0.4), 200.0, 45000.0);
  for (const double T : {170.0, 200.0, 260.0}) {
    SCOPED_TRACE(T);
    const double aT = Melt(cross, T).shiftFactor();
    MeltLaw equivalent = Cross(60.0 * aT, 2.0 * aT, 0.4);
    const Solved shifted = SolveBoth(DieWith(cross, T));
    const Solved direct = SolveBoth(DieWith(equivalent, 0.0));
    ExpectCheckedPrecise(shifted.outcome);
    ExpectCheckedPrecise(direct.outcome);
    EXPECT_TRUE(RelativelyNear(shifted.precise.table.P1[1], direct.precise.table.P1[1], 1e-9));
    EXPECT_TRUE(RelativelyNear(shifted.precise.Uniformity, direct.precise.Uniformity, 1e-9));
  }

  // Newtonian (Carreau-Yasuda with n = 1) and no inertia to speak of.
  const MeltLaw newtonian = WithArrhenius(CarreauYasuda(40.0, 1.0, 1.0, 2.0, 0.0), 200.0, 45000.0);
  const TextChanges noInertia{{"Rho", "1e-9"}};
  const Solved reference = SolveBoth(DieWith(newtonian, 200.0, noInertia));
  ExpectCheckedPrecise(reference.outcome);
  for (const double T : {180.0, 230.0}) {
    SCOPED_TRACE(T);
    const double aT = Melt(newtonian, T).shiftFactor();
    const Solved s = SolveBoth(DieWith(newtonian, T, noInertia));
    ExpectCheckedPrecise(s.outcome);
    EXPECT_TRUE(RelativelyNear(s.precise.table.P1[1].v, aT * reference.precise.table.P1[1].v, 1e-8));
    EXPECT_TRUE(RelativelyNear(s.precise.Uniformity, reference.precise.Uniformity, 1e-8));
    ASSERT_TRUE(s.shooting.converged());
    EXPECT_TRUE(RelativelyNear(s.shot.table.P1[1].v, aT * reference.shot.table.P1[1].v, 1e-4));
  }
}

// A melt far colder than its reference (WLF, aT = 10^8.7 at 150 deg C) puts
// the die's shear rates some 20 decades above the law's own: relations there
// are answered by the table's asymptotes, and every run ends in an outcome,
// a converged precise one checked.  The thinning one is the case a
// calculation fuzz input once needed a minute for.
TEST(MeltSolver, LargeShiftEndsInAnOutcome) {
  struct Case {
    MeltLaw law;
    bool converges;  // known to; the other may end in a message
  };
  const std::vector<Case> cases{{Cross(1000.0, 1.0, 0.8), true}, {Cross(102.8, 9.9, 0.3), false}};
  for (const auto& [reference, converges] : cases) {
    SCOPED_TRACE(reference.n);
    MeltLaw law = reference;
    law.shift.kind = ShiftKind::Wlf;
    law.shift.referenceC = 200.0;
    law.shift.c1 = 8.7;
    law.shift.c2 = 100.0;
    const Solved s = SolveBoth(DieWith(law, 150.0));
    if (converges || s.outcome.converged()) {
      ExpectCheckedPrecise(s.outcome);
    } else {
      EXPECT_FALSE(s.outcome.message.empty());
    }
    if (converges) {
      ASSERT_TRUE(s.shooting.converged()) << s.shooting.message;
      EXPECT_TRUE(RelativelyNear(s.precise.table.P1[1], s.shot.table.P1[1], 1e-3));
    }
  }
}

// The die's own law through SetMelt: parameters 16-19, shifted to the
// temperature, and nothing else; without a shift they are the file's.
TEST(MeltSolver, PlateauLawSetsTheDiesOwnParameters) {
  MeltLaw plateau;
  plateau.kind = LawKind::PowerLawPlateau;
  plateau.plateauEta0 = 10.0;
  plateau.plateauGamma0 = 1.0;
  plateau.plateauN = 0.5;
  plateau.plateauGammaCr = 50.0;
  ModelState own = CaseWith();
  ModelState set = CaseWith({{"Eta0", "3"}, {"GammaCr", "7"}});
  SetMelt(set.input, plateau, 180.0);
  EXPECT_EQ(GeneralMelt(set.input), nullptr);
  EXPECT_EQ(set.input.Eta0, own.input.Eta0);
  EXPECT_EQ(set.input.GammaCr, own.input.GammaCr);
  EXPECT_EQ(set.input.EtaCr, own.input.EtaCr);
  RunSolver(own);
  RunSolver(set);
  EXPECT_EQ(set.table.P1[1], own.table.P1[1]);

  const MeltLaw hot = WithArrhenius(plateau, 200.0, 45000.0);
  ModelState shifted = CaseWith();
  SetMelt(shifted.input, hot, 230.0);
  const double aT = shifted.input.melt->shiftFactor();
  EXPECT_TRUE(RelativelyNear(shifted.input.EtaCr.v, aT * own.input.EtaCr.v, 1e-14));
  EXPECT_TRUE(RelativelyNear(shifted.input.GammaCr.v, own.input.GammaCr.v / aT, 1e-15));
}

}  // namespace
}  // namespace tarnivel
