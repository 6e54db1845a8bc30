// The adjustable lip in the solver: its moves in the slot's gap, and the exit
// flows' derivatives with respect to its bolts.
#include "solver/Lip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "SolverFixtures.h"
#include "solver/LipSensitivity.h"
#include "solver/PreciseSolver.h"

namespace tarnivel {
namespace {

using test::CaseWith;

Lip BeamLip(std::vector<double> boltXCm, double lengthCm) {
  Lip lip;
  lip.boltXCm = std::move(boltXCm);
  lip.travelMinUm = -60.0;
  lip.travelMaxUm = 60.0;
  lip.lengthCm = lengthCm;
  return lip;
}

ModelState WithLip(ModelState state, const DieBody* base, const Lip& lip, const std::vector<double>& movesUm) {
  const double W = state.input.W.v;
  const LipInfluenceMatrix phi = LipInfluenceAt(lip, BoltPositions(lip, W), W);
  const double rigid = (lip.slot == 1 ? state.input.H1 : state.input.H2).v;
  state.input.dieBody = BodyWithLip(base, lip, phi, movesUm, W, rigid);
  return state;
}

ModelState Precise(ModelState state) {
  const PreciseOutcome out = RunPreciseSolver(state);
  EXPECT_TRUE(out.converged()) << out.message;
  return state;
}

DieBody LocalBody(double slot2PerP2UmPerMPa) {
  DieBody body;
  body.model = DeflectionModel::Local;
  body.compliance[1][1] = WidthProfile::Constant(slot2PerP2UmPerMPa * kCmPerPaPerUmPerMPa);
  return body;
}

// The lip's moves reach each station's gap as written: machined (or H2)
// plus the bolts' sum; with no moves the die is the one without the lip.
TEST(Lip, MovesAddToTheSlotsGapAtEveryStation) {
  const ModelState die = CaseWith();
  const Lip lip = BeamLip({10.0, 20.0, 30.0}, 2.0);
  const std::vector<double> moves{5.0, -3.0, 2.0};
  const ModelState moved = Precise(WithLip(die, nullptr, lip, moves));
  const double W = die.input.W.v;
  for (int i = 1; i <= kIntervals; ++i) {
    const double x = (i - 1) * W / kIntervals;
    double liftUm = 0.0;
    for (int j = 0; j < 3; ++j) liftUm += moves[j] * LipResponse(lip, x - lip.boltXCm[j]);
    EXPECT_NEAR(moved.table.H2[i].v, die.input.H2.v + liftUm * 1e-4, 1e-15) << i;
    EXPECT_EQ(moved.table.H1[i].v, die.input.H1.v) << i;
  }
  const ModelState still = Precise(WithLip(die, nullptr, lip, {0.0, 0.0, 0.0}));
  const ModelState rigid = Precise(die);
  for (int i = 1; i <= kIntervals; ++i) EXPECT_EQ(still.table.Q_DIFF2[i].v, rigid.table.Q_DIFF2[i].v) << i;
}

// The exact derivatives against central differences of re-solved dies, on
// a rigid die and on one whose slot 2 opens under P2 (the opening's coupling
// through Newton's matrix), for a beam and a bump test's lip.
TEST(LipFlowDerivatives, AgreeWithCentralDifferences) {
  Lip table = BeamLip({5.0, 33.0, 60.0}, 1.0);
  table.influence = LipInfluence::Table;
  table.tableOffsetCm = {-4.0, -1.0, 0.0, 1.0, 4.0};
  table.tableResponse = {0.0, 0.5, 1.0, 0.5, 0.0};
  struct Case {
    const char* what;
    std::shared_ptr<DieBody> base;
    Lip lip;
  };
  const std::vector<Case> cases{
      {"rigid, beam", nullptr, BeamLip({5.0, 33.0, 60.0}, 2.0)},
      {"opening, beam", std::make_shared<DieBody>(LocalBody(30.0)), BeamLip({5.0, 33.0, 60.0}, 2.0)},
      {"rigid, table", nullptr, table},
  };
  const ModelState die = CaseWith();
  const double h = 0.05;  // um
  for (const Case& c : cases) {
    const std::vector<double> at{1.0, -2.0, 0.5};
    const ModelState solved = Precise(WithLip(die, c.base.get(), c.lip, at));
    const double W = die.input.W.v;
    const auto d = LipFlowDerivatives(solved, 2, LipInfluenceAt(c.lip, c.lip.boltXCm, W));
    ASSERT_TRUE(d.has_value()) << c.what;
    if (c.base) {  // the body does open: its gaps are not the rigid die's
      const double rigidGap = Precise(WithLip(die, nullptr, c.lip, at)).table.H2[50].v;
      EXPECT_GT(std::fabs(solved.table.H2[50].v - rigidGap), 1e-6) << c.what;
    }
    double worst = 0.0;
    for (int j = 0; j < 3; ++j) {
      std::vector<double> up = at;
      std::vector<double> down = at;
      up[j] += h;
      down[j] -= h;
      const ModelState u = Precise(WithLip(die, c.base.get(), c.lip, up));
      const ModelState l = Precise(WithLip(die, c.base.get(), c.lip, down));
      double largest = 0.0;
      for (int i = 1; i <= kIntervals; ++i) largest = std::max(largest, std::fabs(d->byBolt[i - 1][j]));
      for (int i = 1; i <= kIntervals; ++i) {
        const double central = (u.table.Q_DIFF2[i].v - l.table.Q_DIFF2[i].v) / (2.0 * h);
        worst = std::max(worst, std::fabs(d->byBolt[i - 1][j] - central) / largest);
      }
    }
    EXPECT_LT(worst, 1e-6) << c.what;
    std::printf("%s: largest difference to central differences %.3g of the largest derivative\n", c.what, worst);
  }
}

}  // namespace
}  // namespace tarnivel
