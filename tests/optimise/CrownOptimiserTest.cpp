// The crown search on a die whose slot 2 opens most at mid-width: the crown
// found evens the die under load, its mean over stations 1-100 stays the
// nominal gap (or, freed, the pressure limit holds), every point stays within
// its range, the trace sees every crown tried, and the requests the search
// cannot run are refused with their reason.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "optimise/CrownOptimiser.h"
#include "solver/Geometry.h"
#include "solver/NumberText.h"

namespace tarnivel::optimise {
namespace {

// Slot 2 opens by about 12 um at mid-width and hardly at the ends.
FieldTexts MidWidthOpening() {
  FieldTexts texts = FieldTexts::Defaults();
  texts.parameters[FindParameter("Qin")] = "60";
  auto body = std::make_shared<DieBody>();
  body->model = DeflectionModel::Local;
  const double c = kCmPerPaPerUmPerMPa;
  body->compliance[1][0] = WidthProfile{{0.0, 33.0, 66.0}, {2.0 * c, 40.0 * c, 2.0 * c}};
  body->compliance[1][1] = WidthProfile{{0.0, 33.0, 66.0}, {2.0 * c, 60.0 * c, 2.0 * c}};
  texts.dieBody = body;
  texts.dieBodyFile = "mid.toml";
  return texts;
}

double MeanOverStations(const WidthProfile& profile, double W) {
  double sum = 0;
  for (int i = 1; i <= kIntervals; ++i) sum += profile.At(StationPosition(i, W));
  return sum / kIntervals;
}

CrownRequest Request(int points) {
  CrownRequest request;
  request.slot = 1;
  request.points = points;
  return request;
}

TEST(CrownOptimiser, EvensAMidWidthOpeningWithItsMeanHeld) {
  const FieldTexts base = MidWidthOpening();
  const CrownRequest request = Request(7);
  ASSERT_EQ(CrownRequestProblem(request, base, false), "");
  int tried = 0;
  const CrownResult r = OptimiseCrown(base, nullptr, request, [&](const CrownDie& die) {
    ++tried;
    EXPECT_EQ(die.number, tried);
    EXPECT_EQ(die.gapsCm.size(), 7u);
  });
  ASSERT_TRUE(r.found) << r.stopReason;
  EXPECT_EQ(tried, r.evaluations);
  EXPECT_EQ(r.solves, r.evaluations + 1);  // every crown tried, then the rigid die
  // Under load without a crown the die is far less even than rigid; the crown
  // takes 1 - U down by two decades, below the rigid die's.
  ASSERT_TRUE(r.rigid.solved && r.uncrowned.solved && r.crowned.solved);
  EXPECT_GT(1 - r.uncrowned.worstUniformity, 5 * (1 - r.rigid.worstUniformity));
  EXPECT_LT(1 - r.crowned.worstUniformity, (1 - r.uncrowned.worstUniformity) / 100);
  EXPECT_LT(1 - r.crowned.worstUniformity, 1 - r.rigid.worstUniformity);
  EXPECT_GT(r.uncrowned.largestOpeningUm[1], 10.0);
  EXPECT_EQ(r.rigid.largestOpeningUm[1], 0.0);
  // The crown is thinnest at mid-width, where the slot opens most.
  EXPECT_LT(r.gapsCm[3], r.gapsCm[0]);
  EXPECT_LT(r.gapsCm[3], r.gapsCm[6]);
  const WidthProfile& crown = *r.body->machined[1];
  EXPECT_EQ(crown.x, r.xCm);
  EXPECT_EQ(crown.value, r.gapsCm);
  EXPECT_EQ(r.xCm.back(), 66.0);
  EXPECT_NEAR(MeanOverStations(crown, 66.0), 0.04, 1e-14);
  for (const double g : r.gapsCm) EXPECT_LE(std::abs(g - 0.04), 50e-4 * (1 + 1e-12));
  // The body keeps its compliances.
  EXPECT_EQ(r.body->compliance[1][1].value, base.dieBody->compliance[1][1].value);
}

// Freed of its mean, the crown may widen the slot as far as the pressure limit lets it.
TEST(CrownOptimiser, AFreeMeanHoldsThePressureLimit) {
  CrownRequest request = Request(5);
  request.freeMean = true;
  request.maxPressureMPa = 0.175;
  const CrownResult r = OptimiseCrown(MidWidthOpening(), nullptr, request);
  ASSERT_TRUE(r.found) << r.stopReason;
  EXPECT_LE(r.crowned.maxPressureMPa, 0.175 * (1 + 1e-9));
  EXPECT_GT(r.crowned.maxPressureMPa, 0.175 * (1 - 1e-6));  // the limit binds
  EXPECT_GT(MeanOverStations(*r.body->machined[1], 66.0), 0.04);
  EXPECT_LT(1 - r.crowned.worstUniformity, (1 - r.uncrowned.worstUniformity) / 100);
}

// Over two flows the crown is the best for the worse of them: its worst U
// beats the uncrowned die's and no point of the window is left behind.
TEST(CrownOptimiser, OverAWindowRaisesTheWorstPoint) {
  OperatingWindow window;
  window.parameters = {FindParameter("Qin")};
  for (const char* q : {"40", "60"}) window.points.push_back({q, 1.0, {{FindParameter("Qin"), q}}, {}});
  CrownRequest request = Request(7);
  request.objective = Objective::WorstUniformity;
  ASSERT_EQ(CrownRequestProblem(request, MidWidthOpening(), true), "");
  const CrownResult r = OptimiseCrown(MidWidthOpening(), &window, request);
  ASSERT_TRUE(r.found) << r.stopReason;
  EXPECT_EQ(r.solves, 2 * r.evaluations + 2);
  EXPECT_LT(1 - r.crowned.worstUniformity, (1 - r.uncrowned.worstUniformity) / 5);
  EXPECT_GE(r.crowned.meanUniformity, r.crowned.worstUniformity);
  EXPECT_NEAR(MeanOverStations(*r.body->machined[1], 66.0), 0.04, 1e-14);
}

TEST(CrownOptimiser, RefusesWhatItCannotRun) {
  FieldTexts rigid = MidWidthOpening();
  rigid.dieBody = nullptr;
  FieldTexts wordy = MidWidthOpening();
  wordy.parameters[FindParameter("H2")] = "wide";
  const auto with = [](auto change) {
    CrownRequest request = Request(5);
    change(request);
    return request;
  };
  const struct {
    CrownRequest request;
    FieldTexts texts;
    bool overWindow;
    std::string message;
  } cases[] = {
      {Request(5), rigid, false, "the crown needs a die body: its gaps under load come from the body's compliances"},
      {Request(1), MidWidthOpening(), false, "the crown has from 2 to 25 control points, not 1"},
      {Request(26), MidWidthOpening(), false, "the crown has from 2 to 25 control points, not 26"},
      {with([](CrownRequest& r) { r.rangeUm = 0; }), MidWidthOpening(), false,
       "the crown's range must be a number of micrometres above 0, not 0"},
      {Request(5), wordy, false, "H2: the nominal gap \"wide\" is not a number"},
      {with([](CrownRequest& r) { r.rangeUm = 400; }), MidWidthOpening(), false,
       "the crown's range of +-400 um would close slot 2's nominal gap of 0.04 cm"},
      {with([](CrownRequest& r) { r.freeMean = true; }), MidWidthOpening(), false,
       "a crown free of its mean needs a pressure limit: a wider gap alone would even the flow"},
      {Request(5), MidWidthOpening(), true,
       "over a window the crown's objective is worst-uniformity or mean-uniformity"},
      {with([](CrownRequest& r) { r.objective = Objective::MaxDeviation; }), MidWidthOpening(), false,
       "the crown of one die maximises its uniformity"},
  };
  for (const auto& c : cases) EXPECT_EQ(CrownRequestProblem(c.request, c.texts, c.overWindow), c.message);
  CrownRequest parsed;
  EXPECT_EQ(ParseCrownSlot("slot1:25", parsed), "");
  EXPECT_EQ(parsed.slot, 0);
  EXPECT_EQ(parsed.points, 25);
  for (const char* bad : {"slot2", "slot3:5", "slot2:2.5", "slot2:1", "slot2:x"}) {
    EXPECT_NE(ParseCrownSlot(bad, parsed), "") << bad;
  }
}

}  // namespace
}  // namespace tarnivel::optimise
