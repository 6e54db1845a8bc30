// The curves of the result columns along the die, as the plots and the Python
// module take them, on a solved case.
#include <gtest/gtest.h>

#include <cmath>

#include "report/ResultColumns.h"
#include "solver/FieldTexts.h"
#include "study/ResultCurve.h"
#include "study/Study.h"

namespace tarnivel {
namespace {

class ResultCurves : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(SolveCase(state_, FieldTexts::Defaults()).outcome, Outcome::Converged); }
  ModelState state_;
};

// Every column: one point per station or per interval, each value at the
// position of its own station or interval (the geometry stage's X).
TEST_F(ResultCurves, EveryColumnLiesWhereTheGeometryPlacesIt) {
  const StationTable& t = state_.table;
  const double W = state_.input.W.v;
  for (const ResultColumn& c : kResultColumns) {
    const ResultCurve curve = CurveOf(state_, c);
    const bool stations = c.span == ColumnSpan::Stations;
    ASSERT_EQ(curve.x.size(), stations ? 101u : 100u) << c.name;
    ASSERT_EQ(curve.y.size(), curve.x.size()) << c.name;
    for (int i = 1; i <= kIntervals; ++i) {
      EXPECT_EQ(curve.y[i - 1], (t.*c.values)[i].v) << c.name << " " << i;
      const double offset = stations ? 0.0 : W / kIntervals / 2;
      EXPECT_NEAR(curve.x[i - 1], t.X[i].v + offset, 1e-12 * W) << c.name << " " << i;
    }
    EXPECT_NEAR(curve.x.back(), stations ? W : W - W / kIntervals / 2, 1e-12 * W) << c.name;
  }
}

// The far end: the flows (33 cm3/s in) have run out at station 101, which
// only the profiles reach; the pressures in MPa give the study's entrance
// pressure.
TEST_F(ResultCurves, ProfilesReachTheFarEndAndConvertTheirUnit) {
  for (const char* flow : {"Q1", "Q2"}) {
    const ResultCurve q = CurveOf(state_, ResultColumnNamed(flow));
    EXPECT_NEAR(q.y.back(), 0.0, 1e-3) << flow;
    EXPECT_GT(std::abs(q.y[kIntervals - 1]), 0.05) << flow;  // station 100 still carries flow
  }
  const ResultCurve p1 = CurveOf(state_, ResultColumnNamed("P1"), kPaPerMPa);
  EXPECT_EQ(p1.y.front(), SolveCase(state_, FieldTexts::Defaults()).entrancePressureMPa);
  EXPECT_GT(p1.y.front(), p1.y[50]);
}

// Both ways of placing an interval's value put it between its stations, at
// the middle to rounding, for widths whose hundredths are not exact.
TEST(ColumnPositions, IntervalMiddlesLieBetweenTheirStations) {
  for (const IntervalMiddle middle : {IntervalMiddle::HalfStepFromStation, IntervalMiddle::BetweenStations}) {
    for (const double W : {66.0, 0.7, 123.456789}) {
      const std::vector<double> stations = ColumnPositions(ColumnSpan::Stations, W, middle);
      const std::vector<double> middles = ColumnPositions(ColumnSpan::Intervals, W, middle);
      ASSERT_EQ(stations.size(), 101u);
      ASSERT_EQ(middles.size(), 100u);
      EXPECT_EQ(stations.front(), 0.0);
      EXPECT_NEAR(stations.back(), W, 1e-14 * W);
      for (int i = 0; i < kIntervals; ++i) {
        EXPECT_LT(stations[i], middles[i]) << W << " " << i;
        EXPECT_LT(middles[i], stations[i + 1]) << W << " " << i;
        EXPECT_NEAR(middles[i], (i + 0.5) * W / kIntervals, 1e-14 * W) << W << " " << i;
      }
    }
  }
}

}  // namespace
}  // namespace tarnivel
