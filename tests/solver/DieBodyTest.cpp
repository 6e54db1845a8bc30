// Dies with a body (DieBody.h): machined gap profiles and slots that open
// under pressure, in both solving modes.
#include "solver/DieBody.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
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

// A local body whose four compliances are constants (um/MPa): c[k][m] of
// slot k + 1 per P(m + 1).
DieBody LocalBody(const std::array<std::array<double, 2>, 2>& umPerMPa) {
  DieBody body;
  body.model = DeflectionModel::Local;
  for (int k = 0; k < 2; ++k) {
    for (int m = 0; m < 2; ++m) body.compliance[k][m] = WidthProfile::Constant(umPerMPa[k][m] * kCmPerPaPerUmPerMPa);
  }
  return body;
}

ModelState WithBody(ModelState state, const DieBody& body) {
  state.input.dieBody = std::make_shared<const DieBody>(body);
  return state;
}

ModelState Precise(ModelState state) {
  const PreciseOutcome out = RunPreciseSolver(state);
  EXPECT_TRUE(out.converged()) << out.message;
  return state;
}

ModelState Shot(ModelState state) {
  const SolverOutcome out = RunSolver(state);
  EXPECT_TRUE(out.converged()) << out.message;
  return state;
}

// Every column of the station table and the summary, bit for bit.
void ExpectSameBits(const ModelState& a, const ModelState& b, const char* what) {
  const auto same = [](const Column& x, const Column& y) {
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (!SameBits(x[i], y[i])) return false;
    }
    return true;
  };
  const StationTable& s = a.table;
  const StationTable& t = b.table;
  const std::vector<std::pair<const Column*, const Column*>> columns{
      {&s.H1, &t.H1},         {&s.H2, &t.H2},
      {&s.P1, &t.P1},         {&s.Q1, &t.Q1},
      {&s.P2, &t.P2},         {&s.Q2, &t.Q2},
      {&s.DelQ1, &t.DelQ1},   {&s.DelQ2, &t.DelQ2},
      {&s.VIS_S1, &t.VIS_S1}, {&s.APP_VIS_C2, &t.APP_VIS_C2},
      {&s.RTime, &t.RTime},   {&s.Q_DIFF2, &t.Q_DIFF2}};
  for (const auto& [x, y] : columns) EXPECT_TRUE(same(*x, *y)) << what;
  EXPECT_TRUE(SameBits(a.Uniformity, b.Uniformity)) << what;
}

// A body that neither opens nor is machined differently is the rigid die,
// bit for bit, in both modes; so is one machined to H1 and H2 (a profile of
// the rigid gaps) for the die's own law and a Cross melt.
TEST(DieBody, ABodyThatChangesNothingGivesTheRigidDiesBits) {
  DieBody flat = LocalBody({{{0.0, 0.0}, {0.0, 0.0}}});
  DieBody machined;
  machined.machined[0] = WidthProfile{{0.0, 30.0, 66.0}, {0.04, 0.04, 0.04}};
  machined.machined[1] = WidthProfile{{10.0, 50.0}, {0.04, 0.04}};
  ModelState cross = CaseWith();
  SetMelt(cross.input, test::Cross(10.0 / std::sqrt(50.0), 1.0 / 50.0, 0.5), 0.0);
  for (const ModelState& die : {CaseWith(), CaseWith({{"A2", "2.0"}, {"Qin", "60"}}), cross}) {
    const ModelState rigidShot = Shot(die);
    const ModelState rigidPrecise = Precise(die);
    for (const DieBody& body : {flat, machined}) {
      ExpectSameBits(Shot(WithBody(die, body)), rigidShot, "shooting");
      ExpectSameBits(Precise(WithBody(die, body)), rigidPrecise, "precise");
    }
  }
}

// Slot 2 opening by a constant times P2 is the rigid die machined to the
// gaps the solution opened to: solved with that profile (no opening) it
// gives the same figures.
TEST(DieBody, AUniformOpeningIsTheRigidDieWithTheOpenedGaps) {
  const double c = 40.0;  // um/MPa
  const ModelState opened = Precise(WithBody(CaseWith(), LocalBody({{{0.0, 0.0}, {0.0, c}}})));
  const StationTable& t = opened.table;
  DieBody profile;
  profile.machined[1] = WidthProfile{};
  for (int i = 1; i <= kIntervals; ++i) {
    // The gap is the machined one plus the opening under the station's own P2.
    EXPECT_EQ(t.H2[i].v, 0.04 + c * kCmPerPaPerUmPerMPa * t.P2[i].v) << i;
    EXPECT_EQ(t.H1[i].v, 0.04) << i;
    profile.machined[1]->x.push_back(StationPosition(i, 66.0));
    profile.machined[1]->value.push_back(t.H2[i].v);
  }
  EXPECT_GT(t.H2[1].v - 0.04, 4e-5);  // it did open: 0.4 um at the inlet end
  const ModelState rigid = Precise(WithBody(CaseWith(), profile));
  const ModelState unopened = Precise(CaseWith());
  EXPECT_TRUE(RelativelyNear(rigid.table.P1[1], t.P1[1], 1e-12));
  EXPECT_NEAR(rigid.Uniformity.v, opened.Uniformity.v, 1e-12);
  for (int i = 1; i <= kIntervals; ++i) {
    EXPECT_TRUE(RelativelyNear(rigid.table.DelQ2[i], t.DelQ2[i], 1e-12)) << i;
    EXPECT_TRUE(RelativelyNear(rigid.table.P2[i], t.P2[i], 1e-12)) << i;
  }
  // And the opening is not nothing: the entrance pressure fell.
  EXPECT_LT(t.P1[1].v, unopened.table.P1[1].v * (1.0 - 1e-4));
}

// The matrix model with a diagonal matrix is the local model of the same
// body, in both modes.
TEST(DieBody, ADiagonalMatrixIsTheLocalModel) {
  const std::array<std::array<double, 2>, 2> c{{{3.0, 1.0}, {25.0, 40.0}}};
  DieBody local = LocalBody(c);
  DieBody matrix;
  matrix.model = DeflectionModel::Matrix;
  for (int k = 0; k < 2; ++k) {
    matrix.matrix[k].assign(static_cast<std::size_t>(kStations) * kMatrixColumns, 0.0);
    for (int i = 1; i <= kStations; ++i) {
      for (int m = 0; m < 2; ++m) {
        matrix.matrix[k][(i - 1) * kMatrixColumns + m * kStations + i - 1] = c[k][m] * kCmPerPaPerUmPerMPa;
      }
    }
  }
  for (const ModelState& die : {CaseWith(), CaseWith({{"TaperGamma", "0.5"}})}) {
    const ModelState a = Precise(WithBody(die, local));
    const ModelState b = Precise(WithBody(die, matrix));
    EXPECT_TRUE(RelativelyNear(a.table.P1[1], b.table.P1[1], 1e-12));
    EXPECT_NEAR(a.Uniformity.v, b.Uniformity.v, 1e-12);
    for (int i = 1; i <= kIntervals; ++i) {
      EXPECT_TRUE(RelativelyNear(a.table.H2[i], b.table.H2[i], 1e-12)) << i;
      EXPECT_TRUE(RelativelyNear(a.table.DelQ2[i], b.table.DelQ2[i], 1e-12)) << i;
    }
    const ModelState s = Shot(WithBody(die, local));
    const ModelState t = Shot(WithBody(die, matrix));
    EXPECT_TRUE(RelativelyNear(s.table.P1[1], t.table.P1[1], 1e-12));
    EXPECT_NEAR(s.Uniformity.v, t.Uniformity.v, 1e-12);
  }
}

// Newton's matrix holds the exact derivatives of the coupled model: it
// matches central differences of the residual, for the local model and for
// a matrix that couples stations far apart (the band widens).
TEST(DieBody, NewtonsMatrixMatchesDifferencesOfTheResidual) {
  DieBody local = LocalBody({{{3.0, 1.0}, {25.0, 40.0}}});
  local.compliance[1][1] = WidthProfile{{0.0, 33.0, 66.0}, {20e-10, 60e-10, 20e-10}};
  DieBody coupled;
  coupled.model = DeflectionModel::Matrix;
  coupled.matrix[1].assign(static_cast<std::size_t>(kStations) * kMatrixColumns, 0.0);
  for (int i = 1; i <= kStations; ++i) {
    coupled.matrix[1][(i - 1) * kMatrixColumns + kStations + i - 1] = 30e-10;  // its own P2
    const int far = i <= 50 ? i + 7 : i - 7;                                   // and P1 seven stations away
    coupled.matrix[1][(i - 1) * kMatrixColumns + far - 1] = 10e-10;
  }
  for (const DieBody& body : {local, coupled}) {
    std::optional<precise::Die> die = precise::PreparedDie(WithBody(CaseWith(), body).input);
    ASSERT_TRUE(die);
    const ModelState solved = Precise(WithBody(CaseWith(), body));
    precise::Profile p = precise::ProfileOf(solved.table);
    const precise::JacobianBand band = precise::BandOf(die->run);
    if (body.model == DeflectionModel::Matrix) {
      EXPECT_GT(band.below + band.above, 7 + 20);
    }
    BandedLinearSystem J(precise::kUnknowns, band.below, band.above);
    std::vector<double> r(precise::kUnknowns);
    precise::StepDerivatives B{};
    precise::ResidualAndJacobian(*die, p, r, J, B);
    double worst = 0.0;
    for (int col = 0; col < precise::kUnknowns; col += 3) {  // every third unknown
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
}

// A matrix body whose slot-2 stations open with the pressures of their
// neighbours, ten stations either way, and with their own.
DieBody CoupledBody() {
  DieBody body;
  body.model = DeflectionModel::Matrix;
  body.matrix[1].assign(static_cast<std::size_t>(kStations) * kMatrixColumns, 0.0);
  for (int i = 1; i <= kStations; ++i) {
    for (int j = std::max(1, i - 10); j <= std::min(kStations, i + 10); ++j) {
      body.matrix[1][(i - 1) * kMatrixColumns + j - 1] = 1e-10;              // P1
      body.matrix[1][(i - 1) * kMatrixColumns + kStations + j - 1] = 3e-10;  // P2
    }
  }
  return body;
}

// Shooting lags the gaps by one sweep, as it lags the cavity viscosities;
// converged, it agrees with the self-consistent precise solution within its
// tolerance, on a Cross melt whose slots open by several micrometres, with
// a local body and with a coupled one.
TEST(DieBody, ShootingAgreesWithPreciseOnADeflectingCrossDie) {
  DieBody local = LocalBody({{{10.0, 5.0}, {30.0, 60.0}}});
  DieBody coupled = CoupledBody();
  for (DieBody* body : {&local, &coupled}) body->machined[1] = WidthProfile{{0.0, 66.0}, {0.041, 0.039}};
  for (const auto& [body, changes] :
       {std::pair{local, test::TextChanges{}}, std::pair{local, test::TextChanges{{"Qin", "60"}}},
        std::pair{coupled, test::TextChanges{{"Qin", "60"}}}}) {
    ModelState die = WithBody(CaseWith(changes), body);
    SetMelt(die.input, test::Cross(60.0, 2.0, 0.4), 0.0);
    const ModelState shot = Shot(die);
    const ModelState precise = Precise(die);
    EXPECT_GT(precise.table.H2[1].v - 0.041, 1e-4);  // over a micrometre of opening at the inlet end
    EXPECT_TRUE(RelativelyNear(shot.table.P1[1], precise.table.P1[1], 1e-4));
    EXPECT_NEAR(shot.Uniformity.v, precise.Uniformity.v, 1e-4);
    for (int i = 1; i <= kIntervals; ++i) {
      EXPECT_TRUE(RelativelyNear(shot.table.H2[i], precise.table.H2[i], 1e-5)) << i;
    }
  }
}

// A gap that closes under load ends the run with the slot and the station
// named, in both modes (a negative compliance, which files refuse, closes it).
TEST(DieBody, AGapClosedUnderLoadIsAnOutcome) {
  const ModelState die = WithBody(CaseWith(), LocalBody({{{-4000.0, 0.0}, {0.0, 0.0}}}));
  ModelState shot = die;
  const SolverOutcome shooting = RunSolver(shot);
  EXPECT_EQ(shooting.kind, Outcome::GapClosed);
  EXPECT_EQ(shooting.message.rfind("The gap of slot 1 under load is not positive at station 1 (", 0), 0u)
      << shooting.message;
  ModelState precise = die;
  const PreciseOutcome out = RunPreciseSolver(precise);
  EXPECT_EQ(out.kind, Outcome::GapClosed) << out.message;
  EXPECT_EQ(OutcomeName(Outcome::GapClosed), "gap-closed");
}

}  // namespace
}  // namespace tarnivel
