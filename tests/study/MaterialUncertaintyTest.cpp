// The resin's uncertainty in the die's answer: the fit's covariance through
// the sensitivities against a propagation by finite differences, the drawn
// laws against the covariance they are drawn from, and the Monte Carlo
// against the linear estimate where the die is nearly linear in the law.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "study/CsvText.h"
#include "study/MaterialUncertainty.h"

namespace tarnivel {
namespace {

// The worked example's fitted LDPE (Cross, Arrhenius about 210 C) and its
// covariance (eta0, lambda, n, activation energy), times `scale`.
std::string LdpeText(double scale, double offDiagonal = 1.0) {
  const double c[4][4] = {{587.3876278729879, 0.2688713667117502, 0.05304891138797013, 1468.3792078937586},
                          {0.2688713667117502, 0.00015091655519069652, 3.5436414427650926e-05, 0.6029877941665128},
                          {0.05304891138797013, 3.5436414427650926e-05, 1.074358879782336e-05, 0.0541381943950064},
                          {1468.3792078937586, 0.6029877941665128, 0.0541381943950064, 422562.7580507473}};
  std::string covariance = "covariance = [";
  std::string correlation = "correlation = [";
  for (int i = 0; i < 4; ++i) {
    covariance += "[";
    correlation += "[";
    for (int j = 0; j < 4; ++j) {
      const double cij = i == j ? c[i][j] : offDiagonal * c[i][j];
      covariance += FormatNumber(scale * cij) + (j < 3 ? ", " : "]");
      correlation += FormatNumber(c[i][j] / std::sqrt(c[i][i] * c[j][j])) + (j < 3 ? ", " : "]");
    }
    covariance += i < 3 ? ", " : "]\n";
    correlation += i < 3 ? ", " : "]\n";
  }
  return "name = \"LDPE\"\nlaw = \"cross\"\neta0 = 2425.4700137215627\nlambda = 0.36798922739440515\n"
         "n = 0.32687663912242426\n[temperature]\nshift = \"arrhenius\"\nreference_C = 210.0\n"
         "activation_energy_J_per_mol = 44970.98992786163\n[fit]\nshear_rate_min_1_s = 0.1\n"
         "shear_rate_max_1_s = 1000.0\nparameters = [\"eta0\", \"lambda\", \"n\", \"activation_energy_J_per_mol\"]\n" +
         covariance + correlation;
}

FieldTexts TextsOf(const std::string& path, const std::string& temperature = "230") {
  FieldTexts texts = FieldTexts::Defaults();
  texts.material = path;
  texts.temperature = temperature;
  return texts;
}

std::string Written(const test::ScratchFolder& folder, const std::string& name, const std::string& text) {
  const std::string path = (folder / name).string();
  std::ofstream(path) << text;
  return path;
}

// U and P1 (Pa) of the die with the law's parameter i set to `value`, precise.
std::pair<double, double> SolvedWith(const test::ScratchFolder& folder, std::size_t i, double value) {
  static const char* const keys[] = {"eta0 = ", "lambda = ", "n = ", "activation_energy_J_per_mol = "};
  std::string text = LdpeText(1.0);
  const std::size_t at = text.find(keys[i]) + std::string(keys[i]).size();
  text.replace(at, text.find('\n', at) - at, FormatNumber(value));
  const SolvedSensitivities solved = SolveWithSensitivities(TextsOf(Written(folder, "fd.toml", text)),
                                                            {SensitivityParameter::OfMelt(MeltParameter::N)});
  EXPECT_EQ(solved.nominal.outcome, Outcome::Converged) << solved.nominal.message;
  return {solved.nominal.uniformity, solved.sensitivities->entrancePressurePa};
}

// sigma^2 = g' Sigma g with g by central differences of converged dies: the
// sensitivities, the covariance's units and its off-diagonal terms all count.
TEST(MaterialUncertainty, LinearSpreadIsTheCovariancePropagatedByFiniteDifferences) {
  test::ScratchFolder folder;
  const MaterialUncertaintyPlan plan(TextsOf(Written(folder, "ldpe.toml", LdpeText(1.0))), 0, 1);
  ASSERT_EQ(plan.error(), "");
  ASSERT_EQ(plan.fitted().size(), 4u);
  const MaterialUncertaintyResult result = RunMaterialUncertainty(plan, StudySettings{});
  ASSERT_TRUE(result.nominal.ok()) << result.nominal.nominal.message;

  std::vector<double> gU;
  std::vector<double> gP;
  for (std::size_t i = 0; i < 4; ++i) {
    const double v = plan.fitted()[i].value;
    const double h = 1e-4 * v;
    const auto [uUp, pUp] = SolvedWith(folder, i, v + h);
    const auto [uDown, pDown] = SolvedWith(folder, i, v - h);
    gU.push_back((uUp - uDown) / (2 * h));
    gP.push_back((pUp - pDown) / (2 * h));
  }
  double varU = 0;
  double varP = 0;
  double diagonalU = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    diagonalU += gU[i] * gU[i] * plan.covariance()[i * 4 + i];
    for (std::size_t j = 0; j < 4; ++j) {
      varU += gU[i] * plan.covariance()[i * 4 + j] * gU[j];
      varP += gP[i] * plan.covariance()[i * 4 + j] * gP[j];
    }
  }
  EXPECT_NEAR(result.linear.uniformitySigma, std::sqrt(varU), 1e-4 * std::sqrt(varU));
  EXPECT_NEAR(result.linear.pressureSigmaMPa, std::sqrt(varP) / 1e6, 1e-4 * std::sqrt(varP) / 1e6);
  EXPECT_GT(std::abs(varU - diagonalU), 0.05 * varU);  // the correlations matter here
  EXPECT_EQ(result.linear.uniformity, result.nominal.nominal.uniformity);
}

// The drawn laws have the fit's distribution: log-fitted parameters stay
// positive, and the draws' covariance in the units is the file's.
TEST(MaterialUncertainty, DrawnLawsHaveTheFitsCovariance) {
  test::ScratchFolder folder;
  const MaterialUncertaintyPlan plan(TextsOf(Written(folder, "ldpe.toml", LdpeText(1.0))), 20000, 3);
  ASSERT_EQ(plan.error(), "");
  const std::size_t n = plan.caseCount();
  std::vector<std::vector<double>> draws;
  std::vector<double> mean(4, 0.0);
  for (std::size_t k = 0; k < n; ++k) {
    draws.push_back(plan.SampleValues(k));
    for (std::size_t i = 0; i < 4; ++i) mean[i] += draws.back()[i] / static_cast<double>(n);
  }
  for (std::size_t i = 0; i < 4; ++i) {
    const double sigma = std::sqrt(plan.covariance()[i * 4 + i]);
    EXPECT_NEAR(mean[i], plan.fitted()[i].value, 0.05 * sigma) << i;
    for (std::size_t j = 0; j <= i; ++j) {
      double c = 0;
      for (const std::vector<double>& d : draws) c += (d[i] - mean[i]) * (d[j] - mean[j]);
      c /= static_cast<double>(n - 1);
      const double scale = std::sqrt(plan.covariance()[i * 4 + i] * plan.covariance()[j * 4 + j]);
      EXPECT_NEAR(c / scale, plan.covariance()[i * 4 + j] / scale, 0.04) << i << "," << j;
    }
  }
  EXPECT_EQ(plan.SampleValues(17), plan.SampleValues(17));
  EXPECT_EQ(plan.CaseValues(5)[2], FormatNumber(plan.SampleValues(5)[2]));
}

// Where the law's spread is small the die is nearly linear in it: the Monte
// Carlo's mean and standard deviation are the linear ones within their
// sampling error, and the same on one thread and on three.
TEST(MaterialUncertainty, MonteCarloAgreesWithTheLinearEstimateOnANearlyLinearCase) {
  test::ScratchFolder folder;
  const MaterialUncertaintyPlan plan(TextsOf(Written(folder, "ldpe.toml", LdpeText(0.01))), 300, 1);
  ASSERT_EQ(plan.error(), "");
  StudySettings settings;
  settings.mode = SolveMode::Precise;
  settings.threads = 1;
  const MaterialUncertaintyResult one = RunMaterialUncertainty(plan, settings);
  settings.threads = 3;
  const MaterialUncertaintyResult three = RunMaterialUncertainty(plan, settings);
  ASSERT_TRUE(one.monteCarlo && three.monteCarlo);
  EXPECT_EQ(one.solved, 300u);
  const UncertaintyFigures& mc = *one.monteCarlo;
  const UncertaintyFigures& lin = one.linear;
  const double root = std::sqrt(300.0);
  EXPECT_NEAR(mc.uniformity, lin.uniformity, 4 * lin.uniformitySigma / root);
  EXPECT_NEAR(mc.pressureMPa, lin.pressureMPa, 4 * lin.pressureSigmaMPa / root);
  EXPECT_NEAR(mc.uniformitySigma / lin.uniformitySigma, 1.0, 0.15);
  EXPECT_NEAR(mc.pressureSigmaMPa / lin.pressureSigmaMPa, 1.0, 0.15);
  EXPECT_EQ(three.monteCarlo->uniformity, mc.uniformity);
  EXPECT_EQ(three.monteCarlo->uniformitySigma, mc.uniformitySigma);
  EXPECT_EQ(three.monteCarlo->pressureSigmaMPa, mc.pressureSigmaMPa);
}

TEST(MaterialUncertainty, RefusesWhatCannotBePropagated) {
  test::ScratchFolder folder;
  const std::string bare =
      Written(folder, "bare.toml", "name = \"c\"\nlaw = \"cross\"\neta0 = 2400.0\nlambda = 0.35\nn = 0.32\n");
  EXPECT_EQ(MaterialUncertaintyPlan(FieldTexts::Defaults(), 0, 1).error(),
            "the uncertainty of the material's fit needs a material file");
  EXPECT_EQ(MaterialUncertaintyPlan(TextsOf(bare), 0, 1).error(),
            bare +
                ": the material has no covariance of its fitted parameters (the [fit] table's parameters and "
                "covariance, which tarnivel-fit writes)");
  // Off-diagonal terms four times too large: no distribution, but a linear estimate still.
  const std::string singular = Written(folder, "singular.toml", LdpeText(1.0, 4.0));
  EXPECT_EQ(MaterialUncertaintyPlan(TextsOf(singular), 0, 1).error(), "");
  EXPECT_EQ(MaterialUncertaintyPlan(TextsOf(singular), 10, 1).error(),
            singular +
                ": the covariance of the fitted parameters is not positive definite: no law can be drawn "
                "from it");
}

}  // namespace
}  // namespace tarnivel
