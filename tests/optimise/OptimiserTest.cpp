// The design optimiser on dies whose figures are simple known functions of
// two parameters, so that every optimum is known exactly: objectives, the
// pressure limit, infeasible regions, bounds, the optimum's texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <set>
#include <vector>

#include "optimise/Optimiser.h"
#include "solver/NumberText.h"

namespace tarnivel::optimise {
namespace {

const int kX = FindParameter("TaperGamma");
const int kY = FindParameter("Lend1");

// A made-up die: 1 - U = 1e-4 + (x - 0.3)^2 + 4 (y - 2.2)^2, largest
// deviation |x - 0.9| + |y - 1.5| + 0.01 %, entrance pressure 0.1 + 0.1 x MPa.
// `solves` says where the die has an answer.
struct ModelDie {
  std::function<bool(double x, double y)> solves = [](double, double) { return true; };
  mutable std::mutex mutex;
  mutable std::set<std::pair<std::string, std::string>> asked;  // every (x, y) text pair evaluated

  Evaluation operator()(const FieldTexts& texts) const {
    const std::string& xt = texts.parameters[kX];
    const std::string& yt = texts.parameters[kY];
    {
      std::lock_guard lock(mutex);
      asked.emplace(xt, yt);
    }
    const double x = TextToFloat(xt);
    const double y = TextToFloat(yt);
    Evaluation e;
    if (!solves(x, y)) {
      e.outcome = Outcome::NotConverged;
      e.message = "Sorry, this case does not converge.";
      return e;
    }
    e.outcome = Outcome::Converged;
    e.uniformity = 1.0 - (1e-4 + (x - 0.3) * (x - 0.3) + 4 * (y - 2.2) * (y - 2.2));
    const double deviation = std::fabs(x - 0.9) + std::fabs(y - 1.5) + 0.01;
    e.qDiff2Min = -deviation / 2;
    e.qDiff2Max = deviation;
    e.entrancePressureMPa = 0.1 + 0.1 * x;
    return e;
  }

  Evaluator AsEvaluator() const {
    return [this](const FieldTexts& texts) { return (*this)(texts); };
  }
};

const std::vector<VariedParameter> kBox{{kX, -0.5, 1.5}, {kY, 1.0, 3.0}};

Result OptimiseDie(const ModelDie& die, Settings settings = {}, std::vector<VariedParameter> box = kBox) {
  return Optimise(FieldTexts::Defaults(), box, settings, die.AsEvaluator());
}

double X(const Point& p) { return TextToFloat(p.texts[0]); }
double Y(const Point& p) { return TextToFloat(p.texts[1]); }

TEST(Optimiser, EachObjectiveFindsItsOwnOptimum) {
  ModelDie die;
  const Result uniform = OptimiseDie(die);
  ASSERT_EQ(uniform.status, Result::Status::Found);
  EXPECT_NEAR(X(uniform.optimum), 0.3, 1e-5);
  EXPECT_NEAR(Y(uniform.optimum), 2.2, 1e-5);
  EXPECT_NEAR(uniform.optimum.objective, 1e-4, 1e-9);

  Settings deviation;
  deviation.objective = Objective::MaxDeviation;
  const Result even = OptimiseDie(die, deviation);
  ASSERT_EQ(even.status, Result::Status::Found);
  EXPECT_NEAR(X(even.optimum), 0.9, 1e-4);
  EXPECT_NEAR(Y(even.optimum), 1.5, 1e-4);
  EXPECT_NEAR(even.optimum.objective, 0.01, 2e-4);
  EXPECT_EQ(even.optimum.objective, even.optimum.evaluation.largestDeviationPct());
}

TEST(Optimiser, PressureLimitBindsAndIsNeverExceeded) {
  ModelDie die;
  for (Objective objective : {Objective::Uniformity, Objective::MaxDeviation}) {
    Settings settings;
    settings.objective = objective;
    settings.maxPressureMPa = 0.12;  // x <= 0.2: both unconstrained optima lie beyond
    const Result r = OptimiseDie(die, settings);
    ASSERT_EQ(r.status, Result::Status::Found);
    EXPECT_LE(r.optimum.evaluation.entrancePressureMPa, 0.12);
    EXPECT_NEAR(X(r.optimum), 0.2, 1e-3) << static_cast<int>(objective);
    EXPECT_TRUE(r.optimum.feasible);
  }
}

TEST(Optimiser, InfeasibleRegionsAreNeverTheOptimum) {
  // No answer within 0.1 of the best die, nor beyond x = 1.2.
  ModelDie die;
  die.solves = [](double x, double y) { return std::hypot(x - 0.3, y - 2.2) >= 0.1 && x <= 1.2; };
  const Result r = OptimiseDie(die);
  ASSERT_EQ(r.status, Result::Status::Found);
  EXPECT_TRUE(r.optimum.evaluation.solved());
  EXPECT_GE(std::hypot(X(r.optimum) - 0.3, Y(r.optimum) - 2.2), 0.1);
  EXPECT_GT(r.infeasible, 0);
  // The best edge of the hole: 0.1 along x, where 1 - U = 1e-4 + 0.01.
  EXPECT_NEAR(r.optimum.objective, 1e-4 + 0.01, 2e-4);
}

TEST(Optimiser, NoFeasiblePointIsItsOwnStatus) {
  ModelDie die;
  die.solves = [](double, double) { return false; };
  Settings settings;
  settings.maxEvaluations = 50;
  const Result r = OptimiseDie(die, settings);
  EXPECT_EQ(r.status, Result::Status::NoFeasiblePoint);
  EXPECT_FALSE(r.anyFeasible);
  EXPECT_LE(r.evaluations, 50);
  EXPECT_EQ(r.infeasible, r.evaluations);
}

TEST(Optimiser, FaultsInTheSolvingModeAreInfeasiblePoints) {
  ModelDie die;
  Evaluator throwing = [&die](const FieldTexts& texts) {
    if (TextToFloat(texts.parameters[kX]) > 0.5) throw std::runtime_error("overflow");
    return die(texts);
  };
  // A throwing evaluation is a fault under its documented name, "fp-fault",
  // with the exception's message.
  std::vector<Evaluation> faults;
  Callbacks callbacks;
  callbacks.onEvaluation = [&faults](const Point& p) {
    if (p.evaluation.outcome == Outcome::FloatingPointFault) faults.push_back(p.evaluation);
  };
  const Result r = Optimise(FieldTexts::Defaults(), kBox, {}, throwing, callbacks);
  ASSERT_EQ(r.status, Result::Status::Found);
  EXPECT_GT(r.infeasible, 0);
  EXPECT_NEAR(X(r.optimum), 0.3, 1e-5);
  ASSERT_FALSE(faults.empty());
  EXPECT_EQ(OutcomeName(faults.front().outcome), "fp-fault");
  EXPECT_EQ(faults.front().message, "overflow");
  EXPECT_FALSE(faults.front().solved());
}

TEST(Optimiser, OptimumOnABoundIsFlaggedAndExactlyOnIt) {
  ModelDie die;
  const Result r = OptimiseDie(die, {}, {{kX, 0.5, 1.0}, {kY, 2.0, 2.2}});  // x wants 0.3, y wants 2.2
  ASSERT_EQ(r.status, Result::Status::Found);
  EXPECT_EQ(r.optimum.texts[0], "0.5");
  EXPECT_EQ(r.optimum.texts[1], "2.2");
  EXPECT_EQ(r.onBound, (std::vector<int>{-1, 1}));
  EXPECT_EQ(OptimiseDie(die).onBound, (std::vector<int>{0, 0}));
}

TEST(Optimiser, OptimumIsEvaluatedAtExactlyItsResolvedTexts) {
  ModelDie die;
  Settings settings;
  settings.resolution = 1e-5;  // +-2e-5 on both boxes
  const Result r = OptimiseDie(die, settings);
  ASSERT_EQ(r.status, Result::Status::Found);
  EXPECT_EQ(r.resolution, (std::vector<double>{2e-5, 2e-5}));
  // The point printed is one the die was asked about, and gives its figures.
  EXPECT_TRUE(die.asked.count({r.optimum.texts[0], r.optimum.texts[1]}));
  FieldTexts texts = FieldTexts::Defaults();
  texts.parameters[kX] = r.optimum.texts[0];
  texts.parameters[kY] = r.optimum.texts[1];
  EXPECT_EQ(die(texts).uniformity, r.optimum.evaluation.uniformity);
  // No digit below the resolution: 5 decimals at most.
  for (const std::string& text : r.optimum.texts) {
    const std::size_t point = text.find('.');
    EXPECT_TRUE(point == std::string::npos || text.size() - point - 1 <= 5) << text;
  }
  // The report prints TaperGamma with 4 decimals and Lend1 with 2.
  ASSERT_TRUE(r.reportRounded.has_value());
  EXPECT_EQ(r.reportRounded->texts, (std::vector<std::string>{"0.3000", "2.20"}));
}

TEST(Optimiser, ResultDoesNotDependOnTheThreads) {
  ModelDie die;
  die.solves = [](double x, double y) { return std::hypot(x - 0.3, y - 2.2) >= 0.1; };
  Settings one;
  Settings three;
  three.threads = 3;
  const Result a = OptimiseDie(die, one);
  const Result b = OptimiseDie(die, three);
  EXPECT_EQ(a.optimum.texts, b.optimum.texts);
  EXPECT_EQ(a.evaluations, b.evaluations);
}

TEST(Optimiser, StopEndsWithTheBestFeasiblePointSoFar) {
  std::atomic<bool> stop{false};
  ModelDie die;
  int calls = 0;
  Evaluator stopping = [&](const FieldTexts& texts) {
    if (++calls == 30) stop = true;
    return die(texts);
  };
  Settings settings;
  settings.stop = &stop;
  const Result r = Optimise(FieldTexts::Defaults(), kBox, settings, stopping);
  EXPECT_EQ(r.status, Result::Status::Interrupted);
  EXPECT_TRUE(r.anyFeasible);
  EXPECT_TRUE(r.optimum.feasible);
  EXPECT_LT(r.evaluations, 40);
}

TEST(Optimiser, EvaluationBudgetIsKept) {
  ModelDie die;
  for (int budget : {kMinEvaluations, 100, 300}) {
    Settings settings;
    settings.maxEvaluations = budget;
    EXPECT_LE(OptimiseDie(die, settings).evaluations, budget);
  }
}

// A made-up die over a window of three points: at point i, 1 - U_i = 1e-4 +
// |(x, y) - c_i|^2 with the centres at the corners of an equilateral
// triangle, entrance pressure 0.1 + 0.1 x + 0.01 i MPa.  The worst point's
// 1 - U is smallest at the triangle's centre, where all three are worst at
// once (a kink in every direction); the weighted mean's optimum is the
// weighted centroid of the corners.
struct ModelWindow {
  std::array<std::pair<double, double>, 3> centres{{{0.0, 2.0}, {1.0, 2.0}, {0.5, 2.0 + std::sqrt(3.0) / 2}}};
  std::array<double, 3> weights{1, 1, 1};
  std::function<bool(double x, double y, int point)> solves = [](double, double, int) { return true; };

  Evaluation operator()(const FieldTexts& texts) const {
    const double x = TextToFloat(texts.parameters[kX]);
    const double y = TextToFloat(texts.parameters[kY]);
    Evaluation e;
    double weighted = 0;
    double total = 0;
    for (int i = 0; i < 3; ++i) {
      if (!solves(x, y, i)) {
        e = Evaluation{};
        e.outcome = Outcome::NotConverged;
        e.worstPoint = static_cast<std::size_t>(i);
        return e;
      }
      const double dx = x - centres[i].first;
      const double dy = y - centres[i].second;
      const double u = 1.0 - (1e-4 + dx * dx + dy * dy);
      e.pointUniformity.push_back(u);
      e.pointPressureMPa.push_back(0.1 + 0.1 * x + 0.01 * i);
      weighted += weights[i] * u;
      total += weights[i];
      if (i == 0 || u < e.uniformity) {
        e.uniformity = u;
        e.entrancePressureMPa = e.pointPressureMPa.back();
        e.worstPoint = static_cast<std::size_t>(i);
      }
    }
    e.outcome = Outcome::Converged;
    e.meanUniformity = weighted / total;
    return e;
  }

  Result Optimise(Settings settings) const {
    return optimise::Optimise(FieldTexts::Defaults(), kBox, settings,
                              [this](const FieldTexts& texts) { return (*this)(texts); });
  }
};

TEST(WindowOptimiser, WorstUniformityReachesTheKinkWhereAllPointsAreWorst) {
  const ModelWindow window;
  Settings settings;
  settings.objective = Objective::WorstUniformity;
  settings.maxEvaluations = 150;
  const Result r = window.Optimise(settings);
  ASSERT_EQ(r.status, Result::Status::Found);
  // The centre (0.5, 2 + sqrt(3) / 6), at distance 1 / sqrt(3) from every corner.
  EXPECT_NEAR(X(r.optimum), 0.5, 1e-5);
  EXPECT_NEAR(Y(r.optimum), 2.0 + std::sqrt(3.0) / 6, 1e-5);
  // At a kink the objective rises linearly (slope 2 / sqrt(3)) with the
  // distance: within the resolution of the texts, 2e-7.
  EXPECT_NEAR(r.optimum.objective, 1e-4 + 1.0 / 3.0, 3e-7);
  EXPECT_EQ(r.optimum.objective, 1.0 - *std::min_element(r.optimum.evaluation.pointUniformity.begin(),
                                                         r.optimum.evaluation.pointUniformity.end()));
  EXPECT_LE(r.evaluations, 150);
}

TEST(WindowOptimiser, MeanUniformityReachesTheWeightedCentroid) {
  ModelWindow window;
  window.weights = {1, 2, 5};
  Settings settings;
  settings.objective = Objective::MeanUniformity;
  settings.maxEvaluations = 150;
  const Result r = window.Optimise(settings);
  ASSERT_EQ(r.status, Result::Status::Found);
  EXPECT_NEAR(X(r.optimum), (0.0 + 2 * 1.0 + 5 * 0.5) / 8, 1e-5);
  EXPECT_NEAR(Y(r.optimum), (2.0 + 2 * 2.0 + 5 * (2.0 + std::sqrt(3.0) / 2)) / 8, 1e-5);
  EXPECT_EQ(r.optimum.objective, 1.0 - r.optimum.evaluation.meanUniformity);
}

TEST(WindowOptimiser, PressureLimitHoldsAtEveryPoint) {
  // Point 3's pressure 0.12 + 0.1 x is the highest: the limit 0.15 holds x <= 0.3.
  const ModelWindow window;
  for (Objective objective : {Objective::WorstUniformity, Objective::MeanUniformity}) {
    Settings settings;
    settings.objective = objective;
    settings.maxEvaluations = 200;
    settings.maxPressureMPa = 0.15;
    const Result r = window.Optimise(settings);
    ASSERT_EQ(r.status, Result::Status::Found);
    for (const double p : r.optimum.evaluation.pointPressureMPa) EXPECT_LE(p, 0.15);
    EXPECT_NEAR(X(r.optimum), 0.3, 1e-3) << static_cast<int>(objective);
  }
}

TEST(WindowOptimiser, ADieThatFailsAtOnePointIsInfeasible) {
  // Point 2 has no answer left of x = 0.6: the best die of the others (the
  // centre) is out, and the optimum lies on that edge.
  ModelWindow window;
  window.solves = [](double x, double, int point) { return point != 1 || x >= 0.6; };
  Settings settings;
  settings.objective = Objective::WorstUniformity;
  settings.maxEvaluations = 150;
  const Result r = window.Optimise(settings);
  ASSERT_EQ(r.status, Result::Status::Found);
  EXPECT_GT(r.infeasible, 0);
  EXPECT_GE(X(r.optimum), 0.6);
  EXPECT_NEAR(X(r.optimum), 0.6, 1e-3);
}

TEST(ResolvedText, KeepsTheDigitsDownToTheResolution) {
  const struct {
    double value, plusMinus;
    const char* text;
  } cases[] = {
      {0.328876231056335, 2e-6, "0.328876"},
      {2.8246432740278338, 2e-6, "2.824643"},
      {0.25000000001, 1e-7, "0.25"},  // no trailing zeros
      {1234.5678, 0.5, "1234.6"},     // the place of the uncertainty's one digit
      {3e-9, 2e-7, "0"},              // below the resolution
      {-0.0499999999, 1e-6, "-0.05"},
      {66.0, 0, "66"},  // no resolution: the exact shortest text
      {0.1 + 0.2, 0, "0.30000000000000004"},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolvedText(c.value, c.plusMinus), c.text) << c.value;
}

}  // namespace
}  // namespace tarnivel::optimise
