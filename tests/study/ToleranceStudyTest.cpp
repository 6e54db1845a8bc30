// Tolerance studies: reproducible draws, exact sample texts, percentiles, and
// the Monte Carlo against its linear estimate.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <fstream>
#include <random>
#include <vector>

#include "ScratchFolder.h"
#include "solver/NumberText.h"
#include "study/Percentile.h"
#include "study/SensitivityStudy.h"
#include "study/ToleranceStudy.h"

namespace tarnivel {
namespace {

ToleranceSettings Settings(std::vector<Tolerance> tolerances, std::size_t samples, std::uint64_t seed = 7,
                           ToleranceDistribution distribution = ToleranceDistribution::Uniform) {
  ToleranceSettings s;
  s.tolerances = std::move(tolerances);
  s.samples = samples;
  s.seed = seed;
  s.distribution = distribution;
  return s;
}

const int kH1 = FindParameter("H1");
const int kH2 = FindParameter("H2");
const int kLend1 = FindParameter("Lend1");

TEST(Percentile, InterpolatesBetweenOrderStatisticsAsNumpyDoes) {
  const std::vector<double> sorted{1.0, 2.0, 4.0, 8.0, 16.0};
  // numpy.percentile([1, 2, 4, 8, 16], q) for these q.
  const std::vector<std::pair<double, double>> table{{0, 1.0},    {1, 1.04},   {5, 1.2},   {50, 4.0},
                                                     {99, 15.68}, {100, 16.0}, {62.5, 6.0}};
  for (const auto& [q, expected] : table) EXPECT_NEAR(SortedPercentile(sorted, q), expected, 1e-12) << q;
  EXPECT_EQ(SortedPercentile({3.0}, 99.0), 3.0);
  EXPECT_TRUE(std::isnan(SortedPercentile({}, 5.0)));
}

// The viewer's percentiles of a CSV's column: the same definition over the
// finite values, whatever their order.
TEST(Percentile, TakesTheFiniteValuesInAnyOrder) {
  const std::vector<double> shuffled{8.0, std::nan(""), 1.0, 16.0, 2.0, INFINITY, 4.0};
  for (const double q : {0.0, 1.0, 5.0, 50.0, 99.0, 100.0}) {
    EXPECT_EQ(Percentile(shuffled, q), SortedPercentile({1.0, 2.0, 4.0, 8.0, 16.0}, q)) << q;
  }
  EXPECT_TRUE(std::isnan(Percentile({std::nan("")}, 50.0)));
}

// Several percentiles found by selection are each the one of a sort, to the
// last bit: values with repeats and non-finite ones in a random order, at
// the quantiles the viewer marks and between order statistics.
TEST(Percentile, SelectedPercentilesAreTheSortedOnes) {
  std::mt19937 random(7);
  std::vector<double> values;
  for (int k = 0; k < 2001; ++k) values.push_back(std::floor(std::normal_distribution<>(0, 40)(random)) / 7);
  values.insert(values.begin() + 500, {std::nan(""), INFINITY, -INFINITY});
  const std::vector<double> qs = {0.0, 1.0, 5.0, 50.0, 99.0, 100.0, 37.3, 99.99};
  const std::vector<double> selected = Percentiles(values, qs);
  ASSERT_EQ(selected.size(), qs.size());
  for (std::size_t k = 0; k < qs.size(); ++k) EXPECT_EQ(selected[k], Percentile(values, qs[k])) << qs[k];
  EXPECT_EQ(Percentiles({4.0}, {0.0, 50.0, 100.0}), (std::vector<double>{4.0, 4.0, 4.0}));
  const std::vector<double> none = Percentiles({std::nan("")}, {50.0});
  ASSERT_EQ(none.size(), 1u);
  EXPECT_TRUE(std::isnan(none[0]));
}

// Every draw is a function of (seed, sample, parameter): the same sample of a
// parameter is the same whichever parameters vary beside it and in whatever
// order they are named; another seed gives other draws.
TEST(ToleranceDraws, DependOnSeedSampleAndParameterOnly) {
  const ToleranceSettings both = Settings({{kH1, 0.001}, {kH2, 0.002}}, 50);
  const ToleranceSettings swapped = Settings({{kH2, 0.002}, {kH1, 0.001}}, 50);
  const ToleranceSettings alone = Settings({{kH2, 0.002}}, 50);
  const ToleranceSettings reseeded = Settings({{kH2, 0.002}}, 50, 8);
  int differences = 0;
  for (std::size_t k = 0; k < 50; ++k) {
    EXPECT_EQ(SampleOffset(both, 1, k), SampleOffset(swapped, 0, k));
    EXPECT_EQ(SampleOffset(both, 1, k), SampleOffset(alone, 0, k));
    differences += SampleOffset(alone, 0, k) != SampleOffset(reseeded, 0, k);
  }
  EXPECT_EQ(differences, 50);
}

TEST(ToleranceDraws, FollowTheirDistribution) {
  constexpr std::size_t n = 20000;
  for (const ToleranceDistribution d : {ToleranceDistribution::Uniform, ToleranceDistribution::Normal}) {
    const ToleranceSettings s = Settings({{kLend1, 0.03}}, n, 11, d);
    double sum = 0.0;
    double squares = 0.0;
    double largest = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
      const double x = SampleOffset(s, 0, k);
      sum += x;
      squares += x * x;
      largest = std::max(largest, std::abs(x));
    }
    const double mean = sum / n;
    const double sd = std::sqrt(squares / n - mean * mean);
    // Uniform on +-delta: sd delta / sqrt(3), never beyond delta.  Normal:
    // sd delta / 3, about 0.27 % of the draws beyond delta.
    const double expectedSd = d == ToleranceDistribution::Uniform ? 0.03 / std::sqrt(3.0) : 0.01;
    EXPECT_NEAR(sd, expectedSd, 0.02 * expectedSd) << DistributionName(d);
    EXPECT_NEAR(mean, 0.0, 4 * expectedSd / std::sqrt(n)) << DistributionName(d);
    if (d == ToleranceDistribution::Uniform) {
      EXPECT_LE(largest, 0.03);
      EXPECT_GT(largest, 0.0299);
    } else {
      EXPECT_GT(largest, 0.03);
    }
  }
}

// A sample's text reads back as exactly the value the linear estimate uses.
TEST(TolerancePlan, TextsReadBackAsTheSampleValues) {
  const TolerancePlan plan(FieldTexts::Defaults(), Settings({{kH1, 0.001}, {kLend1, 0.01}}, 30));
  EXPECT_EQ(plan.parameters(), (std::vector<int>{kH1, kLend1}));
  EXPECT_EQ(plan.nominal(1), 2.5);
  for (std::size_t k = 0; k < 30; ++k) {
    const std::vector<std::string> texts = plan.CaseValues(k);
    for (std::size_t t = 0; t < 2; ++t) {
      EXPECT_EQ(TextToFloat(texts[t]), plan.SampleValue(t, k));
      EXPECT_EQ(plan.CaseTexts(k).parameters[plan.parameters()[t]], texts[t]);
    }
  }
}

ToleranceStudyResult Study(const TolerancePlan& plan, int threads, std::vector<CaseResult>* rows = nullptr) {
  StudySettings settings;
  settings.threads = threads;
  settings.mode = SolveMode::Precise;
  if (rows != nullptr) {
    settings.onRow = [rows](std::size_t, const CaseResult& r) {
      rows->push_back(r);
      return true;
    };
  }
  return RunToleranceStudy(plan, settings, 0.9975);
}

void ExpectSameFigures(const ToleranceFigures& a, const ToleranceFigures& b) {
  EXPECT_EQ(a.uniformityMin, b.uniformityMin);
  EXPECT_EQ(a.uniformityP1, b.uniformityP1);
  EXPECT_EQ(a.uniformityP5, b.uniformityP5);
  EXPECT_EQ(a.uniformityP50, b.uniformityP50);
  EXPECT_EQ(a.pressureP99, b.pressureP99);
  EXPECT_EQ(a.pressureMax, b.pressureMax);
  EXPECT_EQ(a.below, b.below);
}

TEST(ToleranceStudy, GivesTheSameDiesAndFiguresOnOneThreadAndOnThree) {
  const TolerancePlan plan(FieldTexts::Defaults(), Settings({{kH1, 0.001}, {kH2, 0.001}}, 60));
  std::vector<CaseResult> one;
  std::vector<CaseResult> three;
  const ToleranceStudyResult a = Study(plan, 1, &one);
  const ToleranceStudyResult b = Study(plan, 3, &three);
  ASSERT_TRUE(a.summary && b.summary);
  ASSERT_EQ(one.size(), 60u);
  ASSERT_EQ(three.size(), 60u);
  for (std::size_t k = 0; k < one.size(); ++k) {
    EXPECT_EQ(one[k].uniformity, three[k].uniformity);
    EXPECT_EQ(one[k].entrancePressureMPa, three[k].entrancePressureMPa);
  }
  EXPECT_EQ(a.summary->solved, 60u);
  ExpectSameFigures(a.summary->monteCarlo, b.summary->monteCarlo);
  ExpectSameFigures(a.summary->linear, b.summary->linear);
  // The default die's U is 0.99750804 in precise mode; a hundredth of a
  // millimetre in the gaps moves it both ways across the limit.
  EXPECT_GT(a.summary->monteCarlo.below, 0u);
  EXPECT_LT(a.summary->monteCarlo.below, 60u);
}

// Where the die is linear the two agree: the second-order terms fall with the
// square of the tolerances, the first-order spread only with the tolerances,
// so the gap between the two, against the spread, falls with the tolerances.
TEST(ToleranceStudy, LinearEstimateMatchesTheMonteCarloForSmallTolerances) {
  const auto gap = [](double delta) {
    const TolerancePlan plan(FieldTexts::Defaults(), Settings({{kH1, delta}, {kH2, delta}, {kLend1, 10 * delta}}, 40));
    const ToleranceStudyResult r = Study(plan, 2);
    EXPECT_TRUE(r.summary.has_value());
    const ToleranceFigures& mc = r.summary->monteCarlo;
    const ToleranceFigures& lin = r.summary->linear;
    const double spread = mc.uniformityP50 - mc.uniformityMin;
    return std::abs(mc.uniformityP5 - lin.uniformityP5) / spread;
  };
  const double wide = gap(0.004);
  const double tight = gap(0.00004);
  EXPECT_LT(tight, 2e-3);
  EXPECT_GT(wide / tight, 30.0);
  EXPECT_LT(wide / tight, 300.0);
}

// A die whose melt is a material file's law is solved with that law, and its
// sensitivities are the material's: parameters 16-19, which the texts still
// hold, are not among them; the law's parameters and the temperature are.
TEST(Sensitivities, OfAMaterialsDieAreTakenForTheMaterial) {
  test::ScratchFolder folder;
  std::ofstream(folder / "cross.toml") << "name = \"c\"\nlaw = \"cross\"\neta0 = 2400.0\nlambda = 0.35\nn = 0.32\n";
  FieldTexts texts = FieldTexts::Defaults();
  const SolvedSensitivities own = SolveWithSensitivities(texts);
  ASSERT_TRUE(own.ok()) << own.error;
  texts.material = (folder / "cross.toml").string();
  const SolvedSensitivities melt = SolveWithSensitivities(texts);
  ASSERT_TRUE(melt.ok()) << melt.error;
  EXPECT_NE(melt.nominal.entrancePressureMPa, own.nominal.entrancePressureMPa);
  std::vector<std::string> names;
  for (const ParameterSensitivity& s : melt.sensitivities->parameters) names.push_back(s.name);
  ASSERT_EQ(names.size(), 17u + 4u);
  EXPECT_EQ(std::vector<std::string>(names.end() - 4, names.end()),
            (std::vector<std::string>{"eta0", "lambda", "n", "temperature"}));
  EXPECT_EQ(std::find(names.begin(), names.end(), "PowerN"), names.end());
  EXPECT_EQ(melt.sensitivities->parameters.back().dU, 0.0);  // a law without a shift ignores the temperature
}

}  // namespace
}  // namespace tarnivel
