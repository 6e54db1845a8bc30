// Sensitivities of a die whose melt heats across it (the thermal model):
// every derivative, the heater zones' setpoints, the inlet temperature and
// the Nusselt numbers among them, against central differences of converged
// self-consistent precise solutions, Richardson-extrapolated.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MeltLaws.h"
#include "SolverFixtures.h"
#include "solver/DieBody.h"
#include "solver/FieldTexts.h"
#include "solver/PreciseSolver.h"
#include "solver/Sensitivity.h"
#include "solver/Thermal.h"

namespace tarnivel {
namespace {

using test::CaseWith;
using test::Cross;
using test::TextChanges;
using test::WithArrhenius;

ThermalSetup FiveZones() {
  ThermalSetup s;
  s.name = "five heater zones";
  s.inletC = 230.0;
  s.heatCapacity = 2300.0;
  s.conductivity = 0.25;
  s.zoneX = {0.0, 13.2, 26.4, 39.6, 52.8, 66.0};
  s.wallC = {230.0, 232.0, 235.0, 232.0, 230.0};
  return s;
}

struct HeatedDie {
  const char* name;
  MeltLaw law;
  TextChanges changes;
  DieBody (*body)() = nullptr;  // a die body, whose gaps under load the balance reads
};

// A local body whose slot 2 opens by micrometres under both pressures and is
// machined to a profile.
DieBody LocalBody() {
  DieBody body;
  body.model = DeflectionModel::Local;
  const double c = kCmPerPaPerUmPerMPa;
  body.compliance[0][0] = WidthProfile::Constant(1.0 * c);
  body.compliance[1][0] = WidthProfile::Constant(2.5 * c);
  body.compliance[1][1] = WidthProfile{{0.0, 30.1, 66.0}, {2.0 * c, 4.5 * c, 1.5 * c}};
  body.machined[1] = WidthProfile{{0.0, 21.7, 44.1, 66.0}, {0.0402, 0.0399, 0.0398, 0.0401}};
  return body;
}

// A matrix body coupling slot 2 to the pressures of five stations either way.
DieBody MatrixBody() {
  DieBody body;
  body.model = DeflectionModel::Matrix;
  body.matrix[1].assign(static_cast<std::size_t>(kStations) * kMatrixColumns, 0.0);
  for (int i = 1; i <= kStations; ++i) {
    for (int j = std::max(1, i - 5); j <= std::min(kStations, i + 5); ++j) {
      body.matrix[1][(i - 1) * kMatrixColumns + j - 1] = 2e-11;
      body.matrix[1][(i - 1) * kMatrixColumns + kStations + j - 1] = 5e-11;
    }
  }
  return body;
}

void PrintTo(const HeatedDie& die, std::ostream* out) { *out << die.name; }

struct Figures {
  double uniformity = 0;
  double pressurePa = 0;
};

// The die with its melt at the setup's inlet temperature and the setup.
ModelState Heated(const HeatedDie& die, const MeltLaw& law, const ThermalSetup& setup,
                  std::optional<DieBody> body = std::nullopt) {
  ModelState state = CaseWith(die.changes);
  SetMelt(state.input, law, setup.inletC);
  state.input.thermal = std::make_shared<const ThermalSetup>(setup);
  if (!body && die.body) body = die.body();
  if (body) state.input.dieBody = std::make_shared<const DieBody>(std::move(*body));
  return state;
}

double& NumberOf(DieBody& body, const BodyNumber& n) {
  WidthProfile& profile =
      n.kind == BodyNumber::Kind::Compliance ? body.compliance[n.slot][n.cavity] : *body.machined[n.slot];
  return profile.value[n.point];
}

// U and P1[1] with `parameter` moved by `step`, everything it changes set
// again; nothing when that die does not solve.
std::optional<Figures> SolvedWith(const HeatedDie& die, const SensitivityParameter& parameter, double step) {
  MeltLaw law = die.law;
  ThermalSetup setup = FiveZones();
  if (parameter.kind == SensitivityParameter::Kind::Melt) {
    double temperature = setup.inletC;
    MeltParameterNumber(law, temperature, parameter.melt) += step;
  }
  if (parameter.kind == SensitivityParameter::Kind::Thermal) *ThermalParameterOf(setup, parameter.index) += step;
  const bool width = parameter == SensitivityParameter::OfDie(FindParameter("W"));
  // The zones keep their intervals: their boundaries move with the width (a
  // boundary on a station would otherwise hand it to the other zone).
  if (width) {
    for (double& x : setup.zoneX) x = x * (66.0 + step) / 66.0;
  }
  std::optional<DieBody> body;
  if (die.body) body = die.body();
  if (parameter.kind == SensitivityParameter::Kind::Body) {
    const BodyNumber& n = parameter.body;
    NumberOf(*body, n) += step * (n.kind == BodyNumber::Kind::Compliance ? kCmPerPaPerUmPerMPa : 1.0);
  }
  ModelState state = Heated(die, law, setup, std::move(body));
  if (parameter.kind == SensitivityParameter::Kind::Die) {
    const int k = parameter.index;
    state.input.*kParameters[k].member = (state.input.*kParameters[k].member).v + step;
    state.input.Theta = CavityInclination(state.input);
  }
  if (!RunPreciseSolver(state).converged()) return std::nullopt;
  return Figures{state.Uniformity.v, state.table.P1[1].v};
}

// Nothing when a die of the steps does not solve.
template <typename Solved>
std::optional<Figures> Extrapolated(Solved&& solvedWith, double h) {
  const auto central = [&](double step) -> std::optional<Figures> {
    const std::optional<Figures> up = solvedWith(step);
    const std::optional<Figures> down = solvedWith(-step);
    if (!up || !down) return std::nullopt;
    return Figures{(up->uniformity - down->uniformity) / (2 * step), (up->pressurePa - down->pressurePa) / (2 * step)};
  };
  const std::optional<Figures> coarse = central(h);
  const std::optional<Figures> fine = central(h / 2);
  if (!coarse || !fine) return std::nullopt;
  return Figures{(4 * fine->uniformity - coarse->uniformity) / 3, (4 * fine->pressurePa - coarse->pressurePa) / 3};
}

// Extrapolated differences at steps falling by 4 from `h` but not below
// `floor`, each figure from the finer of the two consecutive steps that agree
// best: a flow through zero near the die (an upwind cell that changes sides)
// bends U within a step of 0.1 %, and a step too fine drowns in the
// solutions' rounding.  A step whose dies do not all solve (a die near the
// edge of its solutions) gives way to finer ones.
template <typename Solved>
Figures Converged(Solved&& solvedWith, double h, double floor) {
  std::vector<Figures> estimates;
  for (double step = h; estimates.size() < 6 && step >= floor / 256; step /= 4) {
    if (step < floor && !estimates.empty()) break;
    if (const std::optional<Figures> e = Extrapolated(solvedWith, step)) estimates.push_back(*e);
  }
  if (estimates.empty()) {
    ADD_FAILURE() << "no step solves every die of its differences";
    return {};
  }
  if (estimates.size() == 1) return estimates.front();
  Figures best = estimates.back();
  double uGap = INFINITY;
  double pGap = INFINITY;
  for (std::size_t k = 1; k < estimates.size(); ++k) {
    const double u = std::abs(estimates[k].uniformity - estimates[k - 1].uniformity);
    const double p = std::abs(estimates[k].pressurePa - estimates[k - 1].pressurePa);
    if (u < uGap) {
      uGap = u;
      best.uniformity = estimates[k].uniformity;
    }
    if (p < pGap) {
      pGap = p;
      best.pressurePa = estimates[k].pressurePa;
    }
  }
  return best;
}

// As the isothermal sensitivities' tests: 1e-6 relative, or 1e-10 in
// elasticity units where the elasticity is below 1e-8.
::testing::AssertionResult Agrees(double exact, double estimate, double value, double base) {
  const double elasticity = value / base * exact;
  const double tolerance = std::abs(elasticity) < 1e-8 ? 1e-10 * std::abs(base / value) : 1e-6 * std::abs(estimate);
  if (std::abs(exact - estimate) <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "exact " << exact << ", differences " << estimate << ", elasticity "
                                       << elasticity;
}

class ThermalSensitivities : public ::testing::TestWithParam<HeatedDie> {};

TEST_P(ThermalSensitivities, AgreeWithExtrapolatedCentralDifferences) {
  const HeatedDie& die = GetParam();
  ModelState state = Heated(die, die.law, FiveZones());
  const PreciseOutcome outcome = RunPreciseSolver(state);
  ASSERT_TRUE(outcome.converged()) << outcome.message;
  const std::vector<SensitivityParameter> parameters = SensitivityParameters(state);
  // The inlet temperature takes the melt temperature's place; the thermal numbers close the list.
  EXPECT_EQ(std::count(parameters.begin(), parameters.end(), SensitivityParameter::OfMelt(MeltParameter::Temperature)),
            0);
  ASSERT_GE(parameters.size(), 8u);
  EXPECT_EQ(parameters[parameters.size() - 8], SensitivityParameter::OfThermal(0));
  EXPECT_EQ(SensitivityParameterName(parameters.back()), "wall_C_5");
  const std::optional<Sensitivities> exact = DieSensitivities(state, parameters);
  ASSERT_TRUE(exact.has_value());
  for (const ParameterSensitivity& s : exact->parameters) {
    const auto solved = [&](double step) { return SolvedWith(die, s.parameter, step); };
    // From steps of 1 % (a setpoint's 2 K) down, but none finer than
    // resolves the derivatives above the solutions' rounding (up to 10 %
    // for a parameter of next to no effect).
    const double value = s.value == 0.0 ? 100.0 : std::abs(s.value);
    const double resolving = std::max(4e-9 / std::abs(s.dU), 4e-9 * exact->entrancePressurePa / std::abs(s.dP1));
    const double start = std::clamp(resolving, 1e-2 * value, 1e-1 * value);
    const Figures estimate = Converged(solved, start, std::min(resolving, start));
    EXPECT_TRUE(Agrees(s.dU, estimate.uniformity, value, exact->uniformity)) << s.name << ": dU";
    EXPECT_TRUE(Agrees(s.dP1, estimate.pressurePa, value, exact->entrancePressurePa)) << s.name << ": dP1";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Precise, ThermalSensitivities,
    ::testing::Values(
        HeatedDie{"LdpeFiveZones", WithArrhenius(Cross(2425.47, 0.367989, 0.326877), 210.0, 44971.0), {}},
        // The data sheet's law, its viscosity rising with the pressure.
        HeatedDie{"CrossWlfUnderPressure", test::CrossWlf(0.25, 3.0e4, 4.8e10, 373.15, 1.5e-7, 25.7, 61.06), {}},
        // Slots that open under the pressures: the balance's gaps are the loaded ones.
        HeatedDie{"LdpeLocalBody", WithArrhenius(Cross(2425.47, 0.367989, 0.326877), 210.0, 44971.0), {}, LocalBody},
        HeatedDie{"LdpeMatrixBody", WithArrhenius(Cross(2425.47, 0.367989, 0.326877), 210.0, 44971.0), {}, MatrixBody}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarnivel
