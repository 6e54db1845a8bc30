// Sensitivities of a die with a body against central differences of
// converged precise solutions, Richardson-extrapolated: the die's parameters
// (W through the stations' positions on the profiles, H1 or H2 where no
// profile replaces it) and the body's own numbers, each compliance (a
// constant, or each point of a profile) and each machined-gap point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "MeltLaws.h"
#include "SolverFixtures.h"
#include "solver/DieBody.h"
#include "solver/PreciseSolver.h"
#include "solver/Sensitivity.h"

namespace tarnivel {
namespace {

using test::CaseWith;
using test::TextChanges;

struct Figures {
  double uniformity = 0;
  double pressurePa = 0;
};

// A local body whose slots open by micrometres: slot 2's
// compliances a constant and a profile, its gap machined to a profile; slot
// 1 of the die's H1, opening with P1.  No station of W = 66 lies on a point
// of a profile (where the gap's slope in W has a kink).
DieBody LocalBody() {
  DieBody body;
  body.model = DeflectionModel::Local;
  const double c = kCmPerPaPerUmPerMPa;
  body.compliance[0][0] = WidthProfile::Constant(4.0 * c);
  body.compliance[1][0] = WidthProfile::Constant(25.0 * c);
  body.compliance[1][1] = WidthProfile{{0.0, 30.1, 66.0}, {20.0 * c, 45.0 * c, 15.0 * c}};
  body.machined[1] = WidthProfile{{0.0, 21.7, 44.1, 66.0}, {0.0405, 0.0398, 0.0396, 0.0401}};
  return body;
}

// A matrix body coupling slot 2 to the pressures of ten stations either way,
// with slot 1 machined to a profile.
DieBody MatrixBody() {
  DieBody body;
  body.model = DeflectionModel::Matrix;
  body.matrix[1].assign(static_cast<std::size_t>(kStations) * kMatrixColumns, 0.0);
  for (int i = 1; i <= kStations; ++i) {
    for (int j = std::max(1, i - 10); j <= std::min(kStations, i + 10); ++j) {
      body.matrix[1][(i - 1) * kMatrixColumns + j - 1] = 2e-10;
      body.matrix[1][(i - 1) * kMatrixColumns + kStations + j - 1] = 5e-10;
    }
  }
  body.machined[0] = WidthProfile{{0.0, 35.3, 66.0}, {0.0398, 0.0404, 0.0399}};
  return body;
}

// A crown as the crown search shapes it: slot 2 machined to 8 points evenly
// spaced across the width (none on a station), opening most at mid-width.
DieBody CrownBody() {
  DieBody body;
  body.model = DeflectionModel::Local;
  const double c = kCmPerPaPerUmPerMPa;
  body.compliance[1][0] = WidthProfile{{0.0, 33.0, 66.0}, {2.0 * c, 40.0 * c, 2.0 * c}};
  body.compliance[1][1] = WidthProfile{{0.0, 33.0, 66.0}, {2.0 * c, 60.0 * c, 2.0 * c}};
  WidthProfile crown;
  for (int j = 0; j < 8; ++j) {
    crown.x.push_back(j == 7 ? 66.0 : j * 66.0 / 7);
    crown.value.push_back(0.0400 + 0.0006 * std::abs(j - 3.5) / 3.5 - 0.0003);
  }
  body.machined[1] = crown;
  return body;
}

struct BodyDie {
  const char* name;
  DieBody (*body)();
  TextChanges changes;
  bool cross = false;   // a Cross melt (else the die's own law)
  int bodyNumbers = 0;  // the compliances' points and the machined points
};

void PrintTo(const BodyDie& die, std::ostream* out) { *out << die.name; }

// The body number `n` of `body`, in its file's unit.
double& NumberOf(DieBody& body, const BodyNumber& n) {
  WidthProfile& profile =
      n.kind == BodyNumber::Kind::Compliance ? body.compliance[n.slot][n.cavity] : *body.machined[n.slot];
  return profile.value[n.point];
}

double FileUnit(const BodyNumber& n) { return n.kind == BodyNumber::Kind::Compliance ? kCmPerPaPerUmPerMPa : 1.0; }

// U and P1[1] of the die with `parameter` moved by `step` (in its unit).
Figures SolvedWith(const BodyDie& die, const SensitivityParameter& parameter, double step) {
  ModelState state = CaseWith(die.changes);
  if (die.cross) SetMelt(state.input, test::Cross(60.0, 2.0, 0.4), 0.0);
  DieBody body = die.body();
  if (parameter.kind == SensitivityParameter::Kind::Body) {
    NumberOf(body, parameter.body) += step * FileUnit(parameter.body);
  } else {
    const int k = parameter.index;
    state.input.*kParameters[k].member = (state.input.*kParameters[k].member).v + step;
    state.input.EtaCr = PlateauViscosity(state.input);
    state.input.Theta = CavityInclination(state.input);
  }
  state.input.dieBody = std::make_shared<const DieBody>(std::move(body));
  const PreciseOutcome outcome = RunPreciseSolver(state);
  EXPECT_TRUE(outcome.converged()) << SensitivityParameterName(parameter) << " moved by " << step;
  return {state.Uniformity.v, state.table.P1[1].v};
}

template <typename Solved>
Figures Extrapolated(Solved&& solvedWith, double h) {
  const auto central = [&](double step) {
    const Figures up = solvedWith(step);
    const Figures down = solvedWith(-step);
    return Figures{(up.uniformity - down.uniformity) / (2 * step), (up.pressurePa - down.pressurePa) / (2 * step)};
  };
  const Figures coarse = central(h);
  const Figures fine = central(h / 2);
  return {(4 * fine.uniformity - coarse.uniformity) / 3, (4 * fine.pressurePa - coarse.pressurePa) / 3};
}

// Agreement to 1e-6 relative; a derivative whose elasticity is below 1e-8 to
// 1e-10 in elasticity units.
::testing::AssertionResult Agrees(double exact, double estimate, double value, double base) {
  const double elasticity = value / base * exact;
  const double tolerance = std::abs(elasticity) < 1e-8 ? 1e-10 * std::abs(base / value) : 1e-6 * std::abs(estimate);
  if (std::abs(exact - estimate) <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "exact " << exact << ", differences " << estimate << ", elasticity "
                                       << elasticity;
}

class DieBodySensitivities : public ::testing::TestWithParam<BodyDie> {};

TEST_P(DieBodySensitivities, AgreeWithExtrapolatedCentralDifferences) {
  const BodyDie& die = GetParam();
  ModelState state = CaseWith(die.changes);
  if (die.cross) SetMelt(state.input, test::Cross(60.0, 2.0, 0.4), 0.0);
  state.input.dieBody = std::make_shared<const DieBody>(die.body());
  ASSERT_TRUE(RunPreciseSolver(state).converged());
  const std::vector<SensitivityParameter> parameters = SensitivityParameters(state);
  const std::optional<Sensitivities> exact = DieSensitivities(state, parameters);
  ASSERT_TRUE(exact.has_value());
  int bodyNumbers = 0;
  for (const ParameterSensitivity& s : exact->parameters) {
    // A material's parameters are checked elsewhere; the die's W, its gaps and Qin here.
    if (s.parameter.kind == SensitivityParameter::Kind::Melt) continue;
    if (s.parameter.kind == SensitivityParameter::Kind::Die && s.name != "W" && s.name != "H1" && s.name != "H2" &&
        s.name != "Qin") {
      continue;
    }
    bodyNumbers += s.parameter.kind == SensitivityParameter::Kind::Body ? 1 : 0;
    // Steps of 0.01 %: a coarser one moves some station of the die's own law
    // across its switch from the plateau to the power law (a kink in the
    // viscosity), or across a Cross table's knot, and the differences with it.
    const auto solved = [&](double step) { return SolvedWith(die, s.parameter, step); };
    const double value = s.value == 0.0 ? 1.0 : std::abs(s.value);
    const Figures rough = Extrapolated(solved, 1e-4 * value);
    const double resolving =
        std::max(4e-9 / std::abs(rough.uniformity), 4e-9 * exact->entrancePressurePa / std::abs(rough.pressurePa));
    const double h = std::clamp(resolving, 1e-4 * value, 1e-1 * value);
    const Figures estimate = h == 1e-4 * value ? rough : Extrapolated(solved, h);
    EXPECT_TRUE(Agrees(s.dU, estimate.uniformity, value, exact->uniformity)) << s.name << ": dU";
    EXPECT_TRUE(Agrees(s.dP1, estimate.pressurePa, value, exact->entrancePressurePa)) << s.name << ": dP1";
  }
  EXPECT_EQ(bodyNumbers, die.bodyNumbers);
}

INSTANTIATE_TEST_SUITE_P(Precise, DieBodySensitivities,
                         // Local: 1 + 1 + 1 + 3 compliance points (a constant 0
                         // among them) and 4 machined ones; a crown: 1 + 1 + 3 + 3
                         // and 8; a matrix body: its 3 machined points.
                         ::testing::Values(BodyDie{"Local", LocalBody, {{"Qin", "60"}}, false, 10},
                                           BodyDie{"LocalCross", LocalBody, {{"Qin", "60"}}, true, 10},
                                           BodyDie{"Crown", CrownBody, {{"Qin", "60"}}, false, 16},
                                           BodyDie{"MatrixCross", MatrixBody, {{"Qin", "60"}}, true, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// The names and values of the body's numbers, in the order they come.
TEST(DieBodySensitivities, NameTheBodysNumbersByTheirFileKeys) {
  ModelState state = CaseWith();
  state.input.dieBody = std::make_shared<const DieBody>(LocalBody());
  ASSERT_TRUE(RunPreciseSolver(state).converged());
  std::vector<std::string> names;
  std::vector<double> values;
  for (const SensitivityParameter& p : SensitivityParameters(state)) {
    if (p.kind == SensitivityParameter::Kind::Body) {
      names.push_back(SensitivityParameterName(state, p));
      values.push_back(SensitivityParameterValue(state, p));
    }
    EXPECT_NE(SensitivityParameterName(p), "H2");  // machined to a profile: no input
  }
  EXPECT_EQ(names, (std::vector<std::string>{"slot1_per_P1_um_per_MPa", "slot1_per_P2_um_per_MPa",
                                             "slot2_per_P1_um_per_MPa", "slot2_per_P2_um_per_MPa[1]",
                                             "slot2_per_P2_um_per_MPa[2]", "slot2_per_P2_um_per_MPa[3]", "slot2_gap[1]",
                                             "slot2_gap[2]", "slot2_gap[3]", "slot2_gap[4]"}));
  // Compliances back in um/MPa from the body's cm/Pa: to their rounding.
  const std::vector<double> expected{4.0, 0.0, 25.0, 20.0, 45.0, 15.0, 0.0405, 0.0398, 0.0396, 0.0401};
  ASSERT_EQ(values.size(), expected.size());
  for (std::size_t k = 0; k < values.size(); ++k) EXPECT_NEAR(values[k], expected[k], 1e-14 * expected[k]) << names[k];
}

}  // namespace
}  // namespace tarnivel
