// Sensitivities of a solved die against central differences of converged
// precise solutions, Richardson-extrapolated.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "MeltLaws.h"
#include "SolverFixtures.h"
#include "solver/PreciseSolver.h"
#include "solver/Sensitivity.h"

namespace tarnivel {
namespace {

using test::CarreauYasuda;
using test::CaseWith;
using test::Cross;
using test::PowerLaw;
using test::TextChanges;
using test::WithArrhenius;
using test::WithWlf;

struct Figures {
  double uniformity = 0;
  double pressurePa = 0;
};

// A material: a law at a melt temperature.
struct Material {
  MeltLaw law;
  double temperatureC = 0;
};

// U and P1[1] of the die (with its material, if any) with `parameter` moved
// by `step`: a die's parameter in the input, a material's in its law or
// temperature, set again.
Figures SolvedWith(const TextChanges& changes, const std::optional<Material>& material,
                   const SensitivityParameter& parameter, double step) {
  ModelState state = CaseWith(changes);
  if (material) {
    Material moved = *material;
    if (parameter.kind == SensitivityParameter::Kind::Melt)
      MeltParameterNumber(moved.law, moved.temperatureC, parameter.melt) += step;
    SetMelt(state.input, moved.law, moved.temperatureC);
  }
  if (parameter.kind == SensitivityParameter::Kind::Die) {
    const int k = parameter.index;
    state.input.*kParameters[k].member = (state.input.*kParameters[k].member).v + step;
    state.input.EtaCr = PlateauViscosity(state.input);
    state.input.Theta = CavityInclination(state.input);
  }
  const PreciseOutcome outcome = RunPreciseSolver(state);
  EXPECT_TRUE(outcome.converged()) << SensitivityParameterName(parameter) << " moved by " << step << ": "
                                   << outcome.message;
  return {state.Uniformity.v, state.table.P1[1].v};
}

Figures SolvedWith(const TextChanges& changes, int k, double step) {
  return SolvedWith(changes, std::nullopt, SensitivityParameter::OfDie(k), step);
}

// Central differences with steps h and h / 2, extrapolated: the error falls
// from O(h^2) to O(h^4).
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

Figures Richardson(const TextChanges& changes, int k, double h) {
  return Extrapolated([&](double step) { return SolvedWith(changes, k, step); }, h);
}

// Agreement to 1e-6 relative; a derivative whose elasticity is below 1e-8
// (next to nothing against the rounding of U) to 1e-10 in elasticity units.
::testing::AssertionResult Agrees(double exact, double estimate, double value, double base) {
  const double elasticity = value / base * exact;
  const double tolerance = std::abs(elasticity) < 1e-8 ? 1e-10 * std::abs(base / value) : 1e-6 * std::abs(estimate);
  if (std::abs(exact - estimate) <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "exact " << exact << ", differences " << estimate << ", elasticity "
                                       << elasticity;
}

struct Die {
  const char* name;
  TextChanges changes;
};

class Sensitivities : public ::testing::TestWithParam<Die> {};

TEST_P(Sensitivities, AgreeWithExtrapolatedCentralDifferences) {
  ModelState state = CaseWith(GetParam().changes);
  ASSERT_TRUE(RunPreciseSolver(state).converged());
  const std::optional<tarnivel::Sensitivities> exact = DieSensitivities(state, SensitivityParameters(state));
  ASSERT_TRUE(exact.has_value());
  EXPECT_EQ(exact->uniformity, state.Uniformity.v);
  ASSERT_EQ(exact->parameters.size(), static_cast<std::size_t>(kParameterCount));
  for (int k = 0; k < kParameterCount; ++k) {
    const ParameterSensitivity& s = exact->parameters[k];
    EXPECT_EQ(s.name, kParameters[k].name);
    // U and P1 of a converged die carry a rounding noise of a few units of
    // 1e-16 relative, which a difference divides by its step: the step must
    // resolve the derivative to 1e-6 above that noise (a step of 1e-9 / |dU|
    // or more), and stay small against the value for the extrapolation to
    // hold.  A first difference at 1 % of the value sizes it.
    const double value = std::abs(s.value);
    const Figures rough = Richardson(GetParam().changes, k, 1e-2 * value);
    const double h = std::clamp(4e-9 / std::abs(rough.uniformity), 1e-2 * value, 1e-1 * value);
    const Figures estimate = h == 1e-2 * value ? rough : Richardson(GetParam().changes, k, h);
    EXPECT_TRUE(Agrees(s.dU, estimate.uniformity, s.value, exact->uniformity)) << s.name << ": dU";
    EXPECT_TRUE(Agrees(s.dP1, estimate.pressurePa, s.value, exact->entrancePressurePa)) << s.name << ": dP1";
    EXPECT_EQ(s.elasticityU, s.value / exact->uniformity * s.dU);
  }
}

INSTANTIATE_TEST_SUITE_P(Precise, Sensitivities,
                         ::testing::Values(Die{"DefaultDie", {}},
                                           // Beyond the shooting iteration, with a stronger taper and a faster flow.
                                           Die{"SmallCavity2", {{"A2", "0.3"}, {"TaperGamma", "0.6"}, {"Qin", "45"}}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A die with a material: the die's parameters but 16-19, the law's, its
// shift's and the temperature, each against differences of dies whose
// material is set again with the number moved.  A parameter at 0 (a
// temperature shift's reference at 0 deg C, say) steps by an absolute 1.
struct MaterialDie {
  const char* name;
  Material material;
  TextChanges changes;
};

void PrintTo(const MaterialDie& die, std::ostream* out) { *out << die.name; }

class MaterialSensitivities : public ::testing::TestWithParam<MaterialDie> {};

TEST_P(MaterialSensitivities, AgreeWithExtrapolatedCentralDifferences) {
  const MaterialDie& die = GetParam();
  ModelState state = CaseWith(die.changes);
  SetMelt(state.input, die.material.law, die.material.temperatureC);
  ASSERT_TRUE(RunPreciseSolver(state).converged());
  const std::vector<SensitivityParameter> parameters = SensitivityParameters(state);
  const std::vector<MeltParameter> own = MeltParameters(die.material.law);
  ASSERT_EQ(parameters.size(), kParameterCount - 4 + own.size());
  EXPECT_EQ(parameters.back(), SensitivityParameter::OfMelt(MeltParameter::Temperature));
  const std::optional<tarnivel::Sensitivities> exact = DieSensitivities(state, parameters);
  ASSERT_TRUE(exact.has_value());
  for (const ParameterSensitivity& s : exact->parameters) {
    const auto solved = [&](double step) { return SolvedWith(die.changes, die.material, s.parameter, step); };
    // As above, from steps of 0.1 %: the exponential shift and the laws'
    // curvature make 1 % too coarse for the extrapolation; and a step that
    // resolves dP1 above the pressure's own rounding noise as well.
    const double value = s.value == 0.0 ? 100.0 : std::abs(s.value);
    const Figures rough = Extrapolated(solved, 1e-3 * value);
    const double resolving =
        std::max(4e-9 / std::abs(rough.uniformity), 4e-9 * exact->entrancePressurePa / std::abs(rough.pressurePa));
    const double h = std::clamp(resolving, 1e-3 * value, 1e-1 * value);
    const Figures estimate = h == 1e-3 * value ? rough : Extrapolated(solved, h);
    EXPECT_TRUE(Agrees(s.dU, estimate.uniformity, value, exact->uniformity)) << s.name << ": dU";
    EXPECT_TRUE(Agrees(s.dP1, estimate.pressurePa, value, exact->entrancePressurePa)) << s.name << ": dP1";
  }
}

MeltLaw Plateau() {
  MeltLaw law;
  law.kind = LawKind::PowerLawPlateau;
  law.plateauEta0 = 10.0;
  law.plateauGamma0 = 1.0;
  law.plateauN = 0.5;
  law.plateauGammaCr = 50.0;
  return law;
}

INSTANTIATE_TEST_SUITE_P(
    Precise, MaterialSensitivities,
    ::testing::Values(MaterialDie{"CrossArrhenius", {WithArrhenius(Cross(60.0, 2.0, 0.4), 200.0, 45000.0), 215.0}, {}},
                      MaterialDie{"CarreauYasudaWlf",
                                  {WithWlf(CarreauYasuda(80.0, 1.5, 0.45, 1.5, 0.05), 200.0, 4.0, 120.0), 190.0},
                                  {}},
                      MaterialDie{"PowerLaw", {PowerLaw(10.0, 0.5, 1.0e3), 0.0}, {}},
                      MaterialDie{"PlateauArrhenius", {WithArrhenius(Plateau(), 200.0, 40000.0), 220.0}, {}},
                      // The data sheet's law, its viscosity rising with the pressure.
                      MaterialDie{"CrossWlfUnderPressure",
                                  {test::CrossWlf(0.25, 3.0e4, 4.8e10, 373.15, 1.5e-7, 25.7, 61.06), 230.0},
                                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Several parameters at once are several seeds, each of its own: asking for
// a few gives the very figures of asking for all.
TEST(Sensitivities, OfASubsetAreThoseOfTheWhole) {
  ModelState state = CaseWith();
  ASSERT_TRUE(RunPreciseSolver(state).converged());
  const auto all = DieSensitivities(state, SensitivityParameters(state));
  const auto some = DieSensitivities(
      state, {SensitivityParameter::OfDie(FindParameter("H2")), SensitivityParameter::OfDie(FindParameter("Qin"))});
  ASSERT_TRUE(all && some);
  ASSERT_EQ(some->parameters.size(), 2u);
  EXPECT_EQ(some->parameters[0].dU, all->parameters[FindParameter("H2")].dU);
  EXPECT_EQ(some->parameters[1].dP1, all->parameters[FindParameter("Qin")].dP1);
}

}  // namespace
}  // namespace tarnivel
