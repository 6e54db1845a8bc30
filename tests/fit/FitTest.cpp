// The rheometer-data reader and the fit of a melt law: known laws recovered
// from noisy data within their standard errors, and every refusal with its
// message.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "MeltLaws.h"
#include "fit/MaterialFit.h"
#include "report/RheometerData.h"

namespace tarnivel {
namespace {

using test::Cross;
using test::WithArrhenius;

// Points of `law` at each temperature, 13 shear rates from 0.1 to 1000 1/s,
// each viscosity times exp(noise) with noise normal of deviation `sigma`.
RheometerData Generated(const MeltLaw& law, const std::vector<double>& temperatures, double sigma, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0.0, sigma);
  RheometerData data;
  data.hasTemperature = true;
  for (const double t : temperatures) {
    for (int k = 0; k <= 12; ++k) {
      const double rate = std::pow(10.0, -1.0 + k / 3.0);
      const double eta = Viscosity(law, rate, ShiftFactor(law.shift, t)) * std::exp(noise(random));
      data.points.push_back({rate, eta, t});
    }
  }
  return data;
}

FitRequest Asked(LawKind law, ShiftKind shift, std::optional<double> referenceC) {
  FitRequest request;
  request.law = law;
  request.shift = shift;
  request.referenceC = referenceC;
  return request;
}

double Fitted(const FitResult& fit, std::string_view key, double* error = nullptr) {
  for (const FittedValue& v : fit.values) {
    if (v.key != key) continue;
    if (error != nullptr) *error = v.standardError.value_or(-1);
    return v.value;
  }
  ADD_FAILURE() << "no value " << key;
  return NAN;
}

struct Recovery {
  const char* what;
  MeltLaw law;
  std::vector<double> temperatures;
  std::vector<std::pair<std::string_view, double>> truth;
};

// Each known value lies within four standard errors of its estimate, and the
// errors are of the size the noise gives (not zero, not huge).  Four: the
// test draws fixed seeds, but a fit whose errors were off by a factor would
// miss on most of them.
TEST(MaterialFit, RecoversKnownLawsFromNoisyData) {
  MeltLaw carreau;
  carreau.kind = LawKind::CarreauYasuda;
  carreau.eta0 = 5000;
  carreau.lambda = 0.8;
  carreau.n = 0.3;
  carreau.a = 0.7;
  carreau.shift = {ShiftKind::Wlf, 200.0, 0, 4.5, 180.0};
  MeltLaw power;
  power.kind = LawKind::PowerLaw;
  power.K = 2e4;
  power.n = 0.4;
  const std::vector<Recovery> cases = {
      {"cross, arrhenius",
       WithArrhenius(Cross(2400, 0.35, 0.32), 210.0, 45000),
       {190, 210, 230},
       {{"eta0", 2400}, {"lambda", 0.35}, {"n", 0.32}, {"activation_energy_J_per_mol", 45000}}},
      {"carreau-yasuda, wlf",
       carreau,
       {180, 200, 220, 240},
       {{"eta0", 5000}, {"lambda", 0.8}, {"n", 0.3}, {"a", 0.7}, {"C1", 4.5}, {"C2", 180}}},
      {"power law, one temperature", power, {200}, {{"K", 2e4}, {"n", 0.4}}},
  };
  for (const Recovery& c : cases) {
    for (const unsigned seed : {1u, 2u, 3u}) {
      const RheometerData data = Generated(c.law, c.temperatures, 0.03, seed);
      FitRequest request;
      request.law = c.law.kind;
      request.shift = c.law.shift.kind;
      request.referenceC = c.law.shift.kind == ShiftKind::None ? std::nullopt : std::optional(c.law.shift.referenceC);
      const FitResult fit = FitMaterial(data, request, "generated");
      ASSERT_TRUE(fit.ok()) << c.what << ": " << fit.error;
      EXPECT_LT(fit.rmsRelativeError, 0.06) << c.what;
      for (const auto& [key, truth] : c.truth) {
        double error = 0;
        const double value = Fitted(fit, key, &error);
        EXPECT_GT(error, 0) << c.what << " " << key;
        EXPECT_LT(error, 0.5 * std::abs(truth)) << c.what << " " << key;
        EXPECT_LE(std::abs(value - truth), 4 * error) << c.what << " seed " << seed << " " << key << " = " << value;
      }
    }
  }
}

// Without noise the fit is the law itself.
TEST(MaterialFit, ExactDataGiveTheLaw) {
  const MeltLaw law = WithArrhenius(Cross(2400, 0.35, 0.32), 210.0, 45000);
  const FitRequest request = Asked(LawKind::Cross, ShiftKind::Arrhenius, std::nullopt);
  const FitResult fit = FitMaterial(Generated(law, {190, 210, 230}, 0, 1), request, "exact");
  ASSERT_TRUE(fit.ok()) << fit.error;
  EXPECT_EQ(fit.referenceC, 210.0);  // the temperature nearest the middle of the data
  EXPECT_NEAR(fit.law.eta0, 2400, 2400 * 1e-7);
  EXPECT_NEAR(fit.law.lambda, 0.35, 0.35 * 1e-7);
  EXPECT_NEAR(fit.law.n, 0.32, 1e-8);
  EXPECT_NEAR(fit.law.shift.activationEnergy, 45000, 45000 * 1e-7);
  EXPECT_LT(fit.rmsRelativeError, 1e-8);
  EXPECT_EQ(fit.range.shearRateMin, 0.1);
  EXPECT_NEAR(fit.range.shearRateMax, 1000, 1e-9);
  EXPECT_EQ(fit.range.temperatureMinC, 190.0);
  EXPECT_EQ(fit.range.temperatureMaxC, 230.0);
}

// The material file names the data it was fitted to, and the name is found
// again in the file's text, whatever it holds (the viewer draws the data
// beside the material by it); a text without that line names none.
TEST(MaterialFit, TheMaterialFileNamesItsData) {
  const MeltLaw law = WithArrhenius(Cross(2400, 0.35, 0.32), 210.0, 45000);
  const FitRequest request = Asked(LawKind::Cross, ShiftKind::Arrhenius, std::nullopt);
  const FitResult fit = FitMaterial(Generated(law, {190, 210, 230}, 0.01, 5), request, "data");
  ASSERT_TRUE(fit.ok()) << fit.error;
  for (const std::string name :
       {"data.csv", "melt data.csv", "run: 12 points.csv", "Fitted by tarnivel-fit to x.csv"}) {
    const std::string text = MaterialFileText(FittedMaterial(fit, "resin"), FitComment(fit, name));
    EXPECT_EQ(FittedDataFileName(text), name) << text;
    std::string crlf;
    for (const char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(FittedDataFileName(crlf), name);
  }
  EXPECT_EQ(FittedDataFileName(MaterialFileText(FittedMaterial(fit, "resin"))), std::nullopt);
  EXPECT_EQ(FittedDataFileName("# Fitted by tarnivel-fit to data.csv\nlaw = \"cross\"\n"), std::nullopt);
}

// A power law fitted with n < 1 gets its bound three decades below the data,
// and the plateau law its critical rate at the data's lowest shear rate:
// both usable material files.
TEST(MaterialFit, PowerLawsGetTheirBoundBelowTheData) {
  MeltLaw power;
  power.kind = LawKind::PowerLaw;
  power.K = 2e4;
  power.n = 0.4;
  const RheometerData data = Generated(power, {200}, 0, 1);
  const FitResult fit = FitMaterial(data, Asked(LawKind::PowerLaw, ShiftKind::None, std::nullopt), "d");
  ASSERT_TRUE(fit.ok()) << fit.error;
  EXPECT_NEAR(fit.law.etaMax, 2e4 * std::pow(1e-4, 0.4 - 1), 1e-6 * fit.law.etaMax);
  EXPECT_EQ(CheckMeltLaw(fit.law), "");
  const FitResult plateau = FitMaterial(data, Asked(LawKind::PowerLawPlateau, ShiftKind::None, std::nullopt), "d");
  ASSERT_TRUE(plateau.ok()) << plateau.error;
  EXPECT_NEAR(plateau.law.plateauEta0, 2e4, 2e4 * 1e-7);
  EXPECT_EQ(plateau.law.plateauGamma0, 1.0);
  EXPECT_NEAR(plateau.law.plateauN, 0.4, 1e-9);
  EXPECT_EQ(plateau.law.plateauGammaCr, 0.1);
  EXPECT_NEAR(plateau.rmsRelativeError, 0, 1e-9);
}

struct BadData {
  const char* what;
  std::string csv;
  FitRequest request;
  std::string message;
  bool dataRefused = true;
};

TEST(MaterialFit, RefusesBadDataWithItsMessage) {
  const FitRequest cross = Asked(LawKind::Cross, ShiftKind::None, std::nullopt);
  const FitRequest arrhenius = Asked(LawKind::Cross, ShiftKind::Arrhenius, std::nullopt);
  const std::string header = "shear_rate_1_s,viscosity_Pa_s\n";
  const std::string three = header + "1,1000\n10,500\n100,100\n";
  std::string two = "shear_rate_1_s,viscosity_Pa_s,temperature_C\n";
  for (const char* t : {"190", "230"}) {
    for (const char* r : {"0.1,2000,", "1,1500,", "10,700,", "100,150,", "1000,30,"}) two += r + std::string(t) + "\n";
  }
  const std::vector<BadData> cases = {
      {"fewer points than parameters", three, cross,
       "d.csv: 3 points for the cross law, which has 3 parameters: a fit needs at least 4 points"},
      {"a shift with one temperature", three + "1000,20\n", arrhenius,
       "d.csv: the arrhenius shift needs data at two temperatures or more; the data have no temperature_C column"},
      {"a shift with one temperature given", "temperature_C,shear_rate_1_s,viscosity_Pa_s\n200,1,1\n200,2,1\n",
       arrhenius, "d.csv: the arrhenius shift needs data at two temperatures or more; the data have one (200 C)"},
      {"several temperatures without a shift", two, cross,
       "d.csv: the data hold 2 temperatures (190, 230 C): name a shift (--shift arrhenius or --shift wlf) or give "
       "the data of one temperature"},
      {"reference temperature without a shift", three + "1000,20\n", Asked(LawKind::Cross, ShiftKind::None, 200.0),
       "d.csv: a reference temperature is for a shift: name one (--shift arrhenius or --shift wlf)"},
      {"undetermined law", header + "1,1000\n1,1010\n1,990\n1,1000\n1,1005\n", cross,
       "d.csv: the data do not determine the cross law's parameters (too few distinct shear rates or temperatures "
       "for them)",
       false},
  };
  for (const BadData& c : cases) {
    const RheometerData data = ParseRheometerData(c.csv, "d.csv");
    ASSERT_TRUE(data.ok()) << c.what << ": " << data.error;
    const FitResult fit = FitMaterial(data, c.request, "d.csv");
    EXPECT_EQ(fit.error, c.message) << c.what;
    EXPECT_EQ(fit.dataRefused, c.dataRefused) << c.what;
  }
}

TEST(RheometerData, ReadsColumnsInAnyOrder) {
  const RheometerData data = ParseRheometerData(
      "# from the rheometer\r\n temperature_C , viscosity_Pa_s,\"shear_rate_1_s\"\r\n\r\n"
      "210, 1.5e3 ,0.1\r\n230,\"1200\",+1\n",
      "d.csv");
  ASSERT_TRUE(data.ok()) << data.error;
  EXPECT_TRUE(data.hasTemperature);
  ASSERT_EQ(data.points.size(), 2u);
  EXPECT_EQ(data.points[0].shearRate, 0.1);
  EXPECT_EQ(data.points[0].viscosity, 1500.0);
  EXPECT_EQ(data.points[0].temperatureC, 210.0);
  EXPECT_EQ(data.points[1].shearRate, 1.0);
  EXPECT_EQ(DataTemperatures(data), (std::vector<double>{210, 230}));
}

TEST(RheometerData, RefusesWithTheLineAndTheColumn) {
  const std::string header = "shear_rate_1_s,viscosity_Pa_s\n";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {header + "1,abc\n", "d.csv: line 2, column viscosity_Pa_s: \"abc\" is not a number"},
      {header + "0,1\n", "d.csv: line 2, column shear_rate_1_s: \"0\" is not positive"},
      {header + "1,-3\n", "d.csv: line 2, column viscosity_Pa_s: \"-3\" is not positive"},
      {header + "1,inf\n", "d.csv: line 2, column viscosity_Pa_s: \"inf\" is not a finite number"},
      {header + "1,1e999\n", "d.csv: line 2, column viscosity_Pa_s: \"1e999\" is out of the range of numbers"},
      {header + "1,1 000\n", "d.csv: line 2, column viscosity_Pa_s: \"1 000\" is not a number"},
      {header + "1,1,5\n", "d.csv: line 2: 3 values for 2 columns"},
      {"shear_rate_1_s,viscosity_Pa_s,temperature_C\n1,1,-300\n",
       "d.csv: line 2, column temperature_C: \"-300\" is not above absolute zero (-273.15)"},
      {"shear_rate_1_s,viscosity\n",
       "d.csv: line 1: column \"viscosity\" is none of shear_rate_1_s, viscosity_Pa_s, "
       "temperature_C"},
      {"shear_rate_1_s,shear_rate_1_s,viscosity_Pa_s\n", "d.csv: line 1: column shear_rate_1_s is named twice"},
      {"shear_rate_1_s,temperature_C\n", "d.csv: line 1: no column viscosity_Pa_s"},
      {header, "d.csv: no data below the header line"},
      {"",
       "d.csv: no header line; the first line names the columns shear_rate_1_s, viscosity_Pa_s and optionally "
       "temperature_C"},
      {header + "\"1,2\n", "d.csv: line 2: a quote is not closed"},
      {header + "1,\x1b[31m\n", "d.csv: line 2, column viscosity_Pa_s: \"\\x1b[31m\" is not a number"},
  };
  for (const auto& [csv, message] : cases) {
    const RheometerData data = ParseRheometerData(csv, "d.csv");
    EXPECT_EQ(data.error, message) << csv;
    EXPECT_FALSE(data.ok());
  }
}

}  // namespace
}  // namespace tarnivel
