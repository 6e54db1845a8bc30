// The rheometer-data reader and the fit of a melt law: known laws recovered
// from noisy data within their standard errors, and every refusal with its
// message.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "MeltLaws.h"
#include "fit/DefaultDie.h"
#include "fit/MaterialFit.h"
#include "fit/Rabinowitsch.h"
#include "report/RheometerData.h"

namespace tarnivel {
namespace {

using test::Cross;
using test::WithArrhenius;

// Points of `law` at each temperature, 13 shear rates from 0.1 to 1000 1/s,
// each viscosity times exp(noise) with noise normal of deviation `sigma`.
RheometerData Generated(const MeltLaw& law, const std::vector<double>& temperatures, double sigma, unsigned seed) {
  // The seed alone fixes the engine's sequence, so a run repeats exactly. The normal
  // distribution's algorithm is left to the standard library, so the noise may differ between
  // platforms; the noisy tests therefore check bounds and not exact numbers.
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0.0, sigma);
  RheometerData data;
  data.hasTemperature = true;
  for (const double t : temperatures) {
    for (int k = 0; k <= 12; ++k) {
      // The exponent runs from -1 to 3 in thirds, three points a decade: k = 0 gives 0.1, k = 3
      // gives 1 and k = 12 gives 1000.
      const double rate = std::pow(10.0, -1.0 + k / 3.0);
      // Multiplying by exp(noise) makes the scatter relative: sigma 0.03 is about 3 % at every
      // viscosity, whether on the plateau or far down the shear-thinning branch, and the viscosity
      // stays positive.
      const double eta = Viscosity(law, rate, ShiftFactor(law.shift, t)) * std::exp(noise(random));
      // Points come temperature by temperature, 13 each, so three temperatures give the 39 points
      // that the progress test expects in its message.
      data.points.push_back({rate, eta, t});
    }
  }
  return data;
}

// Sets only the law, the shift and the reference temperature; fixed parameters and progress
// reporting keep their defaults until a test sets them. An empty reference lets the fit choose one
// from the data.
FitRequest Asked(LawKind law, ShiftKind shift, std::optional<double> referenceC) {
  FitRequest request;
  request.law = law;
  request.shift = shift;
  request.referenceC = referenceC;
  return request;
}

// Looks the value up by its key among the reported values, fixed parameters included. When `error`
// is given it receives the standard error, or -1 if the value has none; a standard error cannot be
// negative, so -1 is unmistakable. For an unknown key `error` is left as it was.
double Fitted(const FitResult& fit, std::string_view key, double* error = nullptr) {
  for (const FittedValue& v : fit.values) {
    if (v.key != key) continue;
    if (error != nullptr) *error = v.standardError.value_or(-1);
    return v.value;
  }
  // A fatal assertion needs a function returning void, so this records the failure and goes on.
  // The NAN returned then makes the caller's comparisons false as well.
  ADD_FAILURE() << "no value " << key;
  return NAN;
}

// One law to recover. The keys in `truth` are those of the fit's reported values, not the field
// names of MeltLaw: the activation energy is "activation_energy_J_per_mol" there.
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
  // Positional: the second entry is the reference temperature, the last two are C1 and C2, the
  // same numbers as in this case's `truth`. The two must be changed together.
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
    // Every law is fitted to three independent noise draws, so a lucky draw cannot hide a wrong
    // standard error.
    for (const unsigned seed : {1u, 2u, 3u}) {
      const RheometerData data = Generated(c.law, c.temperatures, 0.03, seed);
      FitRequest request;
      request.law = c.law.kind;
      request.shift = c.law.shift.kind;
      // The fit must use the law's own reference temperature. The same melt described at another
      // reference has other values of eta0, lambda, C1 and C2, and the comparison with `truth`
      // would fail though the fit was good. Without a shift the reference has to stay empty,
      // because a request that gives one is refused.
      request.referenceC = c.law.shift.kind == ShiftKind::None ? std::nullopt : std::optional(c.law.shift.referenceC);
      const FitResult fit = FitMaterial(data, request, "generated");
      ASSERT_TRUE(fit.ok()) << c.what << ": " << fit.error;
      // The scatter put in is 0.03, so a good fit leaves a residual near that; the limit is twice
      // as much.
      EXPECT_LT(fit.rmsRelativeError, 0.06) << c.what;
      for (const auto& [key, truth] : c.truth) {
        double error = 0;
        const double value = Fitted(fit, key, &error);
        EXPECT_GT(error, 0) << c.what << " " << key;
        // Bounds the error from above, since a huge standard error would make the next check pass
        // for nearly any value. For n = 0.32 the error has to stay below 0.16.
        EXPECT_LT(error, 0.5 * std::abs(truth)) << c.what << " " << key;
        EXPECT_LE(std::abs(value - truth), 4 * error) << c.what << " seed " << seed << " " << key << " = " << value;
      }
    }
  }
}

// Without noise the fit is the law itself.
TEST(MaterialFit, ExactDataGiveTheLaw) {
  // The temperatures below are symmetric about 210, so the reference the fit picks for itself is
  // also the law's own. Only then can eta0 and lambda be compared directly with the numbers given
  // here.
  const MeltLaw law = WithArrhenius(Cross(2400, 0.35, 0.32), 210.0, 45000);
  const FitRequest request = Asked(LawKind::Cross, ShiftKind::Arrhenius, std::nullopt);
  const FitResult fit = FitMaterial(Generated(law, {190, 210, 230}, 0, 1), request, "exact");
  ASSERT_TRUE(fit.ok()) << fit.error;
  EXPECT_EQ(fit.referenceC, 210.0);  // the temperature nearest the middle of the data
  // The limits are relative to each value, apart from n, which is of order one and gets an
  // absolute limit.
  EXPECT_NEAR(fit.law.eta0, 2400, 2400 * 1e-7);
  EXPECT_NEAR(fit.law.lambda, 0.35, 0.35 * 1e-7);
  EXPECT_NEAR(fit.law.n, 0.32, 1e-8);
  EXPECT_NEAR(fit.law.shift.activationEnergy, 45000, 45000 * 1e-7);
  EXPECT_LT(fit.rmsRelativeError, 1e-8);
  // The fit reports the range its data cover, which here is the span that Generated lays out: 0.1
  // to 1000 1/s and 190 to 230 C.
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
  // The names are chosen to confuse a search in the text: one has a space, one has a colon
  // followed by a number of points, and one repeats the wording of the comment line itself.
  for (const std::string name :
       {"data.csv", "melt data.csv", "run: 12 points.csv", "Fitted by tarnivel-fit to x.csv"}) {
    const std::string text = MaterialFileText(FittedMaterial(fit, "resin"), FitComment(fit, name));
    EXPECT_EQ(FittedDataFileName(text), name) << text;
    // The same text with Windows line ends. The name has to come back without the carriage return
    // that now stands before each line feed.
    std::string crlf;
    for (const char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(FittedDataFileName(crlf), name);
  }
  // Written without the fit comment, the file has no line naming its data, and the answer is empty
  // rather than an empty name.
  EXPECT_EQ(FittedDataFileName(MaterialFileText(FittedMaterial(fit, "resin"))), std::nullopt);
  // The opening words of the comment line are not enough: a line that stops after the file name is
  // not taken for the fit's own.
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
  // The lowest shear rate is 0.1 1/s, so three decades below is 1e-4. The bound is the power law's
  // viscosity there: 2e4 * (1e-4)^(-0.6) = 2e4 * 251, about 5.0e6 Pa s. The tolerance is relative
  // to that size.
  EXPECT_NEAR(fit.law.etaMax, 2e4 * std::pow(1e-4, 0.4 - 1), 1e-6 * fit.law.etaMax);
  // An empty string means that the law passes the check.
  EXPECT_EQ(CheckMeltLaw(fit.law), "");
  const FitResult plateau = FitMaterial(data, Asked(LawKind::PowerLawPlateau, ShiftKind::None, std::nullopt), "d");
  ASSERT_TRUE(plateau.ok()) << plateau.error;
  // With the reference rate plateauGamma0 at 1 1/s, the prefactor of the plateau law is
  // numerically the K of the power law, so both forms describe the same line.
  EXPECT_NEAR(plateau.law.plateauEta0, 2e4, 2e4 * 1e-7);
  EXPECT_EQ(plateau.law.plateauGamma0, 1.0);
  EXPECT_NEAR(plateau.law.plateauN, 0.4, 1e-9);
  // Taken from the data's lowest shear rate and not fitted. No point lies below it, so the plateau
  // costs the fit nothing and the residual stays at zero.
  EXPECT_EQ(plateau.law.plateauGammaCr, 0.1);
  EXPECT_NEAR(plateau.rmsRelativeError, 0, 1e-9);
}

// A request that the fit has to turn down, with the data as CSV text so that they pass through the
// reader as a user's file would.
struct BadData {
  const char* what;
  std::string csv;
  FitRequest request;
  std::string message;
  // True for every case but the undetermined law. There the data and the request are acceptable in
  // form, five points for three parameters, and it is the fit itself that cannot settle the
  // values.
  bool dataRefused = true;
};

TEST(MaterialFit, RefusesBadDataWithItsMessage) {
  const FitRequest cross = Asked(LawKind::Cross, ShiftKind::None, std::nullopt);
  const FitRequest arrhenius = Asked(LawKind::Cross, ShiftKind::Arrhenius, std::nullopt);
  const std::string header = "shear_rate_1_s,viscosity_Pa_s\n";
  // Three points are one too few for the Cross law. Cases about something else append a fourth
  // row, so that the point count is not what refuses them.
  const std::string three = header + "1,1000\n10,500\n100,100\n";
  std::string two = "shear_rate_1_s,viscosity_Pa_s,temperature_C\n";
  for (const char* t : {"190", "230"}) {
    // Ten rows, five shear rates at each of two temperatures. Each string in the inner list ends
    // with a comma, and the temperature completes the row.
    for (const char* r : {"0.1,2000,", "1,1500,", "10,700,", "100,150,", "1000,30,"}) two += r + std::string(t) + "\n";
  }
  // Each message is compared whole, so the cases also hold the order of the checks. The data with
  // the single temperature 200 C have only two points, too few for any Cross fit, yet the message
  // is about the temperatures: that check comes before the count.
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
    // The reader has to accept the text; otherwise the error below would be the reader's and not
    // the fit's.
    ASSERT_TRUE(data.ok()) << c.what << ": " << data.error;
    const FitResult fit = FitMaterial(data, c.request, "d.csv");
    EXPECT_EQ(fit.error, c.message) << c.what;
    EXPECT_EQ(fit.dataRefused, c.dataRefused) << c.what;
  }
}

// One text holds several liberties at once: a comment and an empty line before the data, mixed
// line ends, spaces around names and numbers, quoted fields, and a number with a plus sign. The
// columns are matched by name, since here the shear rate comes last.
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
  // In the last case the value holds an escape character, and the message shows it as the four
  // visible characters \x1b. A control sequence in a data file thus does not reach the terminal
  // through the error text.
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
    // The error text and ok() must agree: a message means that the data are refused.
    EXPECT_FALSE(data.ok());
  }
}

// Points of `law` at one temperature, at `count` shear rates spaced evenly in
// log from `lowest` to `highest` (1/s), with the noise of Generated.
RheometerData Between(const MeltLaw& law, double lowest, double highest, int count, double sigma, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0.0, sigma);
  RheometerData data;
  for (int k = 0; k < count; ++k) {
    // Dividing by count - 1.0 puts the last point on `highest` and keeps the division in floating
    // point. `count` must be at least 2, because with 1 the exponent would be 0/0. From 0.1 to
    // 1000 with 13 points, k = 3 gives 0.1 * 10000^(3/12) = 1.
    const double rate = lowest * std::pow(highest / lowest, k / (count - 1.0));
    // The shift factor 1 leaves the law at its reference temperature. The 0 in the temperature
    // field is only a filler: hasTemperature is not set here, and the fits of these points name no
    // shift.
    data.points.push_back({rate, Viscosity(law, rate, 1.0) * std::exp(noise(random)), 0});
  }
  return data;
}

// Matches a part of a line, because the warnings and comments carry fitted numbers that a test
// should not spell out.
bool AnyContains(const std::vector<std::string>& lines, const std::string& part) {
  for (const std::string& line : lines) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

// Capillary data that start at 61 1/s never see a Cross law's plateau: eta0
// and lambda then move together, and the fit says so and what data would
// pin them; the same law over 0.1 to 1000 1/s draws no warning.  The
// matrices are the covariance of the standard errors.
TEST(MaterialFit, WarnsWhatTheDataCannotTell) {
  const MeltLaw law = Cross(2400, 0.35, 0.32);
  const FitRequest cross = Asked(LawKind::Cross, ShiftKind::None, std::nullopt);
  // The law bends near 1 / lambda, about 2.9 1/s, and at 61 1/s lambda times the rate is already
  // 21. Up there the viscosity is close to eta0 * (lambda * rate)^(n - 1), so the data fix little
  // more than the product eta0 * lambda^(n - 1), and a larger eta0 can be traded for another
  // lambda.
  const FitResult high = FitMaterial(Between(law, 61, 5000, 13, 0.02, 1), cross, "capillary");
  ASSERT_TRUE(high.ok()) << high.error;
  EXPECT_TRUE(AnyContains(high.warnings, "eta0 and lambda correlate (r = ")) << ::testing::PrintToString(high.warnings);
  EXPECT_TRUE(
      AnyContains(high.warnings, "no points below 61 1/s: the low-shear plateau eta0 and lambda are not determined"));
  // The warning has to reach the comment written into the material file as well, where a later
  // reader of the material sees it.
  EXPECT_TRUE(AnyContains(FitComment(high, "capillary.csv"), "Warning: eta0 and lambda correlate"));

  const FitResult wide = FitMaterial(Between(law, 0.1, 1000, 13, 0.02, 1), cross, "rotational");
  ASSERT_TRUE(wide.ok()) << wide.error;
  EXPECT_EQ(wide.warnings, std::vector<std::string>{});

  // The matrices must be consistent whether or not the fit gave warnings, so both fits are
  // checked.
  for (const FitResult* fit : {&high, &wide}) {
    const std::size_t p = fit->fittedKeys.size();
    // Rows and columns follow the order of fittedKeys, and entry (i, j) is at i * p + j. These two
    // assertions are fatal because the indexing below relies on the size.
    ASSERT_EQ(fit->fittedKeys, (std::vector<std::string>{"eta0", "lambda", "n"}));
    ASSERT_EQ(fit->covariance.size(), p * p);
    for (std::size_t i = 0; i < p; ++i) {
      double error = 0;
      Fitted(*fit, fit->fittedKeys[i], &error);
      // The diagonal of the covariance holds the variances, so its root is the standard error
      // reported with the value.
      EXPECT_NEAR(std::sqrt(fit->covariance[i * p + i]), error, 1e-12 * error);
      EXPECT_EQ(fit->correlation[i * p + i], 1.0);
      for (std::size_t j = 0; j < p; ++j) {
        // Symmetry is asked for exactly, not within a tolerance.
        EXPECT_EQ(fit->covariance[i * p + j], fit->covariance[j * p + i]);
        // The correlation is the covariance divided by both standard errors. On the diagonal this
        // is 1, which the check above wants without rounding.
        EXPECT_NEAR(fit->correlation[i * p + j],
                    fit->covariance[i * p + j] / std::sqrt(fit->covariance[i * p + i] * fit->covariance[j * p + j]),
                    1e-12);
      }
    }
  }
}

// --fix holds a parameter at exactly the value given; the others are fitted
// around it, and the parameter is no longer among the fitted ones.
TEST(MaterialFit, FixHoldsAParameterExactly) {
  MeltLaw carreau = test::CarreauYasuda(5000, 0.8, 0.3, 0.7, 0);
  carreau.shift = {ShiftKind::Wlf, 200.0, 0, 4.5, 180.0};
  const RheometerData data = Generated(carreau, {180, 200, 220, 240}, 0.01, 4);
  struct Fix {
    std::vector<FixedParameter> fixed;
    std::vector<std::string> fitted;
  };
  // `fitted` is in the law's own order whatever order the parameters were fixed in, as the case
  // with n before lambda shows. eta_inf appears in no list, even where it is not fixed: the fit
  // does not vary it by itself, but accepts a value for it.
  const std::vector<Fix> cases = {
      {{{"a", 2}}, {"eta0", "lambda", "n", "C1", "C2"}},
      {{{"a", 0.7}, {"eta_inf", 12.5}}, {"eta0", "lambda", "n", "C1", "C2"}},
      {{{"C2", 51.6}}, {"eta0", "lambda", "n", "a", "C1"}},
      {{{"n", 0.3}, {"lambda", 0.8}}, {"eta0", "a", "C1", "C2"}},
  };
  for (const Fix& c : cases) {
    // The reference is given as the law's own 200 C, so the values fixed for C2 and lambda refer
    // to the same temperature as the data's law.
    FitRequest request = Asked(LawKind::CarreauYasuda, ShiftKind::Wlf, 200.0);
    request.fixed = c.fixed;
    const FitResult fit = FitMaterial(data, request, "d");
    ASSERT_TRUE(fit.ok()) << c.fixed[0].key << ": " << fit.error;
    EXPECT_EQ(fit.fittedKeys, c.fitted);
    for (const FixedParameter& f : c.fixed) {
      double error = 0;
      // Exact equality: the value must not have passed through a transformation that rounds it. It
      // is still reported among the values, otherwise Fitted would record a failure.
      EXPECT_EQ(Fitted(fit, f.key, &error), f.value) << f.key;
      EXPECT_EQ(error, -1) << f.key;  // no standard error
      // The comment in the material file lists the fixed value too and marks it, so it cannot be
      // mistaken for a result of the data.
      const std::vector<std::string> comment = FitComment(fit, "d.csv");
      EXPECT_TRUE(AnyContains(comment, "  " + f.key + " = ")) << f.key;
      EXPECT_TRUE(AnyContains(comment, "(fixed, not fitted)"));
    }
  }
  // Held at its true value, a = 0.7 gives the other parameters as before;
  // held at 2, the fit is worse.
  FitRequest free = Asked(LawKind::CarreauYasuda, ShiftKind::Wlf, 200.0);
  // Copied before the parameter is fixed, so the two requests differ in nothing else.
  FitRequest atTwo = free;
  atTwo.fixed = {{"a", 2}};
  // The data scatter by only 0.01, so forcing a = 2 on a melt with a = 0.7 shows clearly as a
  // misfit, more than twice the free fit's residual.
  EXPECT_GT(FitMaterial(data, atTwo, "d").rmsRelativeError, 2 * FitMaterial(data, free, "d").rmsRelativeError);
}

TEST(MaterialFit, RefusesAFixedParameterWithItsReason) {
  // Exact points are enough, because these refusals come from the request, the temperatures and
  // the parameter limits, not from scatter.
  const RheometerData data = Generated(WithArrhenius(Cross(2400, 0.35, 0.32), 210.0, 45000), {190, 210, 230}, 0, 1);
  struct Case {
    LawKind law;
    ShiftKind shift;
    std::vector<FixedParameter> fixed;
    std::string message;
  };
  // The C2 case follows from the temperatures. No reference is given, so the fit takes 210 C, and
  // the coldest data are at 190 C: C2 + 190 - 210 is positive only for C2 above 20, and 15 gives
  // -5. For a parameter fixed twice the message quotes the second entry, n=0.4.
  const std::vector<Case> cases = {
      {LawKind::Cross,
       ShiftKind::Arrhenius,
       {{"a", 2}},
       "d: --fix a=2: not a parameter of the cross law with the arrhenius shift (eta0, lambda, n, "
       "activation_energy_J_per_mol)"},
      {LawKind::Cross,
       ShiftKind::Arrhenius,
       {{"reference_C", 200}},
       "d: --fix reference_C=200: the reference temperature is set by --reference-temperature"},
      {LawKind::PowerLawPlateau,
       ShiftKind::Arrhenius,
       {{"GammaCr", 1}},
       "d: --fix GammaCr=1: the fit sets GammaCr from the data's lowest shear rate"},
      {LawKind::Cross, ShiftKind::Arrhenius, {{"n", 0.3}, {"n", 0.4}}, "d: --fix n=0.4: n is fixed twice"},
      {LawKind::Cross, ShiftKind::Arrhenius, {{"lambda", 0}}, "d: --fix lambda=0: must be positive"},
      {LawKind::Cross, ShiftKind::Arrhenius, {{"n", 2}}, "d: --fix n=2: must be within 0.01 to 1.5"},
      {LawKind::CarreauYasuda, ShiftKind::Arrhenius, {{"eta_inf", -1}}, "d: --fix eta_inf=-1: must not be negative"},
      {LawKind::Cross,
       ShiftKind::Wlf,
       {{"C2", 15}},
       "d: --fix C2=15: C2 + T - reference_C must stay positive at every temperature of the data: C2 must exceed "
       "20 K"},
      {LawKind::PowerLaw,
       ShiftKind::None,
       {{"K", 1e4}, {"n", 0.4}},
       "d: every parameter is fixed (--fix): nothing is left to fit"},
  };
  for (const Case& c : cases) {
    FitRequest request = Asked(c.law, c.shift, std::nullopt);
    request.fixed = c.fixed;
    // A request without a shift is refused when the data hold several temperatures, which would
    // hide the refusal meant here. Such a case therefore gets points at 200 C alone.
    const RheometerData one = c.shift == ShiftKind::None ? Generated(Cross(2400, 0.35, 0.32), {200}, 0, 1) : data;
    const FitResult fit = FitMaterial(one, request, "d");
    EXPECT_EQ(fit.error, c.message);
    EXPECT_TRUE(fit.dataRefused) << c.message;
  }
}

// The plateau law fitted to a Cross melt solves the default die in both
// modes at its own reference temperature (its plateau where the data end);
// a law that does not is named with the solver's reason.
TEST(MaterialFit, TheFittedLawSolvesTheDefaultDie) {
  const RheometerData data = Generated(WithArrhenius(Cross(2400, 0.35, 0.32), 210.0, 45000), {190, 210, 230}, 0.02, 1);
  // No reference is given, so the fit works at 210 C, the temperature named in the expected
  // message further down.
  const FitResult plateau = FitMaterial(data, Asked(LawKind::PowerLawPlateau, ShiftKind::Arrhenius, std::nullopt), "d");
  ASSERT_TRUE(plateau.ok()) << plateau.error;
  // An empty list means that the law solved the die in every mode tried.
  EXPECT_EQ(DefaultDieProblems(plateau.law), std::vector<std::string>{});
  EXPECT_FALSE(AnyContains(plateau.warnings, "default die"));
  // Three decades lower, the plateau law's GammaCr was a plateau the shooting mode overflows in.
  MeltLaw low = plateau.law;
  // The critical rate is where the plateau takes over from the power law. Moving it down lets the
  // viscosity climb much higher before it levels off, as n is below 1.
  low.plateauGammaCr = plateau.law.plateauGammaCr * 1e-3;
  const std::vector<std::string> problems = DefaultDieProblems(low);
  // Exactly one problem: only the shooting mode fails, and the other mode still solves with this
  // law.
  ASSERT_EQ(problems.size(), 1u);
  const std::string start = "the fitted law does not solve the default die in shooting mode at 210 C: ";
  // Only the beginning is compared, as the rest comes from the solver.
  EXPECT_EQ(problems[0].substr(0, start.size()), start);
  EXPECT_GT(problems[0].size(), start.size() + 8) << problems[0];  // the outcome and the solver's message
}

// A long fit tells how it goes; a short one says nothing.
TEST(MaterialFit, LongFitsTellTheirProgress) {
  const RheometerData data = Generated(WithArrhenius(Cross(2400, 0.35, 0.32), 210.0, 45000), {190, 210, 230}, 0.02, 1);
  std::vector<std::string> told;
  FitRequest request = Asked(LawKind::Cross, ShiftKind::Arrhenius, std::nullopt);
  // The callback appends to `told` by reference, so both fits below write into the same list.
  request.progress = [&](const std::string& line) { told.push_back(line); };
  ASSERT_TRUE(FitMaterial(data, request, "d").ok());
  // With the default delay a fit of 39 points ends before anything is due to be reported.
  EXPECT_EQ(told, std::vector<std::string>{});
  // With no delay the fit reports from its first iteration. `told` is still empty at this point,
  // so its first entry is the first line of the second fit.
  request.progressAfterSeconds = 0;
  ASSERT_TRUE(FitMaterial(data, request, "d").ok());
  ASSERT_FALSE(told.empty());
  // The 51 characters end just before the cost, whose value depends on the noise and is not
  // checked.
  EXPECT_EQ(told[0].substr(0, 51), "fitting 39 points: start 1 of 5, iteration 0, cost ");
}

// Apparent capillary data of a power-law fluid: the Weissenberg-Rabinowitsch
// correction gives its true wall shear rates and viscosities, with the factor
// (3n + 1) / (4n) of its index, at every temperature and for repeated rates.
TEST(Rabinowitsch, CorrectsAPowerLawFluidByItsKnownFactor) {
  const double n = 0.4;
  RheometerData data;
  data.hasTemperature = true;
  for (const auto& [temperature, K] : {std::pair{190.0, 2e4}, {230.0, 9e3}}) {
    // The rate 120 stands twice on purpose: a slope taken between two equal shear rates would be
    // 0/0, so the correction must cope with repeats.
    for (const double wall : {50.0, 120.0, 120.0, 400.0, 1500.0, 6000.0}) {
      const double stress = K * std::pow(wall, n);
      // For n = 0.4 the apparent rate is 1.6 / 2.2 = 0.727 of the true wall rate, so a wall rate
      // of 50 is recorded as 36.4 1/s.
      const double apparent = wall * 4 * n / (3 * n + 1);  // 4Q / (pi R^3)
      // The viscosity recorded is the apparent one, wall stress over apparent rate, so the product
      // of the two columns is the true wall stress.
      data.points.push_back({apparent, stress / apparent, temperature});
    }
  }
  // The correction changes the points in place; `data` is kept for the comparison.
  RheometerData corrected = data;
  const CapillaryCorrection correction = CorrectApparentCapillaryData(corrected, "cap.csv");
  ASSERT_TRUE(correction.ok()) << correction.error;
  // For a power-law fluid ln(stress) against ln(rate) is a straight line of slope n. The smallest
  // and the largest slope found are therefore both n, at either temperature.
  EXPECT_NEAR(correction.slopeMin, n, 1e-12);
  EXPECT_NEAR(correction.slopeMax, n, 1e-12);
  // Here 2.2 / 1.6 = 1.375. The rate is multiplied by it and the viscosity divided by it, which
  // leaves their product, the wall stress, unchanged.
  const double factor = (3 * n + 1) / (4 * n);
  for (std::size_t k = 0; k < data.points.size(); ++k) {
    EXPECT_NEAR(corrected.points[k].shearRate, data.points[k].shearRate * factor, 1e-12 * data.points[k].shearRate);
    EXPECT_NEAR(corrected.points[k].viscosity, data.points[k].viscosity / factor, 1e-12 * data.points[k].viscosity);
    EXPECT_EQ(corrected.points[k].temperatureC, data.points[k].temperatureC);
  }
  // The fitted power law of the corrected data is the fluid's own.
  RheometerData hot;
  // One temperature is picked out because the fit below names no shift and would refuse two.
  for (const RheometerPoint& p : corrected.points) {
    if (p.temperatureC == 230.0) hot.points.push_back(p);
  }
  const FitResult fit = FitMaterial(hot, Asked(LawKind::PowerLaw, ShiftKind::None, std::nullopt), "cap.csv");
  ASSERT_TRUE(fit.ok()) << fit.error;
  EXPECT_NEAR(fit.law.K, 9e3, 9e3 * 1e-9);
  EXPECT_NEAR(fit.law.n, n, 1e-10);
}

TEST(Rabinowitsch, RefusesDataWithoutASlope) {
  const std::string header = "shear_rate_1_s,viscosity_Pa_s,temperature_C\n";
  // In the second case the wall stress falls from 10 * 100 = 1000 to 100 * 5 = 500 Pa over one
  // decade, so the slope is ln(0.5) / ln(10) = -0.301, the n' of the message. In the first case
  // 190 C is in order, with the stress rising from 1000 to 3000 Pa, and the single rate at 210 C
  // is what gets refused.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {header + "10,100,190\n100,30,190\n10,80,210\n",
       "cap.csv: at 210 C the data have one shear rate: the Weissenberg-Rabinowitsch correction needs the slope of "
       "ln(stress) against ln(shear rate), from two shear rates or more"},
      {header + "10,100,190\n100,5,190\n",
       "cap.csv: at 190 C near 10 1/s the wall shear stress does not rise with the shear rate (n' = -0.301): the "
       "Weissenberg-Rabinowitsch correction needs a rising stress"},
  };
  for (const auto& [csv, message] : cases) {
    RheometerData data = ParseRheometerData(csv, "cap.csv");
    ASSERT_TRUE(data.ok()) << data.error;
    // Kept to show that a refusal leaves the shear rates as they were, even where another
    // temperature of the same data could have been corrected.
    const std::vector<RheometerPoint> before = data.points;
    EXPECT_EQ(CorrectApparentCapillaryData(data, "cap.csv").error, message);
    for (std::size_t k = 0; k < before.size(); ++k) EXPECT_EQ(data.points[k].shearRate, before[k].shearRate);
  }
}

// Instrument exports read as the plain file: a byte-order mark, semicolons
// with decimal commas, the instrument's own headers, a units row, a comment
// column, other units.
TEST(RheometerData, ReadsInstrumentExports) {
  const std::string plain = "shear_rate_1_s,viscosity_Pa_s,temperature_C\n0.1,3326,190\n10,1200.5,230\n";
  // The plain file read with default settings is the yardstick, and each export below must give
  // the same points.
  const RheometerData expected = ParseRheometerData(plain, "d.csv");
  ASSERT_TRUE(expected.ok()) << expected.error;
  RheometerReading instrument;
  // Each pair is the header as the instrument writes it, then the column it stands for.
  instrument.renamed = {
      {"Shear Rate (1/s)", "shear_rate_1_s"}, {"Viscosity (Pa.s)", "viscosity_Pa_s"}, {"Temperature", "temperature_C"}};
  instrument.ignored = {"comment"};
  // The row just below the header holds units and is passed over. It does not set the units; those
  // come from the reading's own fields.
  instrument.unitsRow = true;
  // A reading that differs from the default only in its units.
  auto inUnits = [](ViscosityUnit v, TemperatureUnit t) {
    RheometerReading reading;
    reading.viscosityUnit = v;
    reading.temperatureUnit = t;
    return reading;
  };
  struct Export {
    const char* what;
    std::string text;
    RheometerReading reading;
    bool semicolons = false;
    bool decimalCommas = false;
  };
  // The numbers are the plain file's in other units: 3326 Pa.s is 3326000 mPa.s or cP and 33260 P,
  // and 190 C is 463.15 K. In the semicolon texts "1,0e1" is 10, a decimal comma with an exponent,
  // and the quoted "a; b" is one field although it holds the separator.
  const std::vector<Export> cases = {
      {"a byte-order mark", "\xEF\xBB\xBF" + plain, {}},
      {"semicolons and decimal commas",
       "shear_rate_1_s;viscosity_Pa_s;temperature_C\r\n0,1;3326;190\r\n1,0e1;\"1200,5\";230\r\n",
       {},
       true,
       true},
      {"semicolons and decimal points",
       "shear_rate_1_s;viscosity_Pa_s;temperature_C\n0.1;3326;190\n10;1200.5;230\n",
       {},
       true,
       false},
      {"an instrument's export",
       "\xEF\xBB\xBF# exported\nShear Rate (1/s);comment;Viscosity (Pa.s);Temperature\n1/s;;Pa.s;C\n"
       "0,1;first;3326;190\n10;\"a; b\";1200,5;230\n",
       instrument, true, true},
      {"mPa.s and K", "shear_rate_1_s,viscosity_Pa_s,temperature_C\n0.1,3326000,463.15\n10,1200500,503.15\n",
       inUnits(ViscosityUnit::MilliPascalSecond, TemperatureUnit::Kelvin)},
      {"P", "shear_rate_1_s,viscosity_Pa_s,temperature_C\n0.1,33260,190\n10,12005,230\n",
       inUnits(ViscosityUnit::Poise, TemperatureUnit::Celsius)},
      {"cP", "shear_rate_1_s,viscosity_Pa_s,temperature_C\n0.1,3326000,190\n10,1200500,230\n",
       inUnits(ViscosityUnit::Centipoise, TemperatureUnit::Celsius)},
  };
  for (const Export& c : cases) {
    const RheometerData data = ParseRheometerData(c.text, "d.csv", c.reading);
    ASSERT_TRUE(data.ok()) << c.what << ": " << data.error;
    EXPECT_EQ(data.semicolons, c.semicolons) << c.what;
    EXPECT_EQ(data.decimalCommas, c.decimalCommas) << c.what;
    EXPECT_TRUE(data.hasTemperature) << c.what;
    ASSERT_EQ(data.points.size(), expected.points.size()) << c.what;
    // Rates and viscosities may differ by a few units in the last place, from the conversion of
    // units. Temperatures get an absolute limit, because subtracting 273.15 from a kelvin value
    // leaves a rounding error of the size of the larger number.
    for (std::size_t k = 0; k < data.points.size(); ++k) {
      EXPECT_DOUBLE_EQ(data.points[k].shearRate, expected.points[k].shearRate) << c.what;
      EXPECT_DOUBLE_EQ(data.points[k].viscosity, expected.points[k].viscosity) << c.what;
      EXPECT_NEAR(data.points[k].temperatureC, expected.points[k].temperatureC, 1e-12) << c.what;
    }
  }
  // Unit names must match as written: "mPas" without its point is not taken for "mPa.s".
  EXPECT_EQ(ParseViscosityUnit("mPa.s"), ViscosityUnit::MilliPascalSecond);
  EXPECT_EQ(ParseViscosityUnit("mPas"), std::nullopt);
  EXPECT_EQ(ParseTemperatureUnit("K"), TemperatureUnit::Kelvin);
  EXPECT_EQ(ParseTemperatureUnit("F"), std::nullopt);
}

TEST(RheometerData, RefusesAnExportWithTheLineAndTheColumn) {
  RheometerReading renamed;
  renamed.renamed = {{"Rate", "shear_rate_1_s"}};
  RheometerReading ignored;
  ignored.ignored = {"comment"};
  RheometerReading kelvin;
  kelvin.temperatureUnit = TemperatureUnit::Kelvin;
  RheometerReading units;
  units.unitsRow = true;
  const std::string header = "shear_rate_1_s,viscosity_Pa_s\n";
  struct Case {
    std::string csv;
    RheometerReading reading;
    std::string message;
  };
  // A renamed column is reported under the file's own header, in quotes, so that the user finds it
  // there; a rename that meets an existing column of the same name counts as naming it twice.
  // Points that group thousands, as in 1.234,5, are not accepted beside a decimal comma. Absolute
  // zero is stated in the unit being read, 0 K here. Only one byte-order mark is dropped, and a
  // second becomes part of the first column's name.
  const std::vector<Case> cases = {
      {header + "1,2\n", renamed, "d.csv: line 1: no column \"Rate\" to read as shear_rate_1_s"},
      {header + "1,2\n", ignored, "d.csv: line 1: no column \"comment\" to ignore"},
      {"Rate,viscosity_Pa_s\n1,abc\n", renamed, "d.csv: line 2, column viscosity_Pa_s: \"abc\" is not a number"},
      {"Rate,viscosity_Pa_s\n-1,2\n", renamed, "d.csv: line 2, column \"Rate\": \"-1\" is not positive"},
      {"Rate,shear_rate_1_s,viscosity_Pa_s\n", renamed, "d.csv: line 1: column shear_rate_1_s is named twice"},
      {"shear_rate_1_s;viscosity_Pa_s\n1;1.234,5\n",
       {},
       "d.csv: line 2, column viscosity_Pa_s: \"1.234,5\" is not a number"},
      {"shear_rate_1_s;viscosity_Pa_s\n1;2,5,1\n",
       {},
       "d.csv: line 2, column viscosity_Pa_s: \"2,5,1\" is not a number"},
      {"shear_rate_1_s,viscosity_Pa_s,temperature_C\n1,2,0\n", kelvin,
       "d.csv: line 2, column temperature_C: \"0\" is not above absolute zero (0 K)"},
      {header + "1/s,Pa.s\n", units, "d.csv: no data below the header line"},
      {header + "1/s,Pa.s\n1,2\n", {}, "d.csv: line 2, column shear_rate_1_s: \"1/s\" is not a number"},
      {"\xEF\xBB\xBF\xEF\xBB\xBFshear_rate_1_s,viscosity_Pa_s\n",
       {},
       "d.csv: line 1: column \"\xEF\xBB\xBFshear_rate_1_s\" is none of shear_rate_1_s, viscosity_Pa_s, temperature_C"},
  };
  for (const Case& c : cases) {
    const RheometerData data = ParseRheometerData(c.csv, "d.csv", c.reading);
    EXPECT_EQ(data.error, c.message) << c.csv;
  }
}

}  // namespace
}  // namespace tarnivel
