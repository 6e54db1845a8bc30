// Contour lines, ticks and the best cell of plain map data, on grids of a
// few cells: a plane's contours lie on the plane's own level lines, a cell
// without a value cuts the lines around it, a saddle pairs its crossings by
// the side of its mean.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "charts/MapData.h"

namespace tarnivel::charts {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The values f(x, y) over the grid, cell (i, j) at j * x.size() + i.
template <typename F>
MapData Grid(std::vector<double> x, std::vector<double> y, F f) {
  MapData map;
  map.x = std::move(x);
  map.y = std::move(y);
  for (const double yj : map.y) {
    for (const double xi : map.x) map.values.push_back(f(xi, yj));
  }
  map.failure.assign(map.values.size(), -1);
  return map;
}

// Linear interpolation along the sides is exact for a plane: every end of
// every segment lies on the plane's level line, and the segments join up
// across the grid from one border to the other.
TEST(ContourSegments, APlanesContoursLieOnItsLevelLinesAcrossUnevenCells) {
  const MapData map = Grid({0, 1, 3, 3.5}, {-2, 0, 2, 5}, [](double x, double y) { return 2 * x + 0.5 * y; });
  for (const double level : {0.25, 1.0, 3.3, 6.9}) {
    const std::vector<MapPoint> segments = ContourSegments(map, level);
    ASSERT_FALSE(segments.empty()) << level;
    ASSERT_EQ(segments.size() % 2, 0u);
    double lowestY = 1e9;
    double highestY = -1e9;
    for (const MapPoint& p : segments) {
      EXPECT_NEAR(2 * p.x + 0.5 * p.y, level, 1e-12) << level;
      EXPECT_TRUE(p.x >= 0 && p.x <= 3.5 && p.y >= -2 && p.y <= 5);
      lowestY = std::min(lowestY, p.y);
      highestY = std::max(highestY, p.y);
    }
    // The line x = (level - y / 2) / 2 over the grid's width and height.
    const double yAtLeft = std::min(5.0, 2 * level);
    const double yAtRight = std::max(-2.0, 2 * (level - 7));
    EXPECT_NEAR(highestY, yAtLeft, 1e-12) << level;
    EXPECT_NEAR(lowestY, yAtRight, 1e-12) << level;
  }
}

TEST(ContourSegments, AColumnOfValuesGivesOneStraightLineTwoCellsLong) {
  const MapData map = Grid({0, 1, 2}, {0, 1, 2}, [](double x, double) { return x; });
  const std::vector<MapPoint> segments = ContourSegments(map, 0.25);
  ASSERT_EQ(segments.size(), 4u);
  EXPECT_EQ(segments[0].x, 0.25);
  EXPECT_EQ(segments[1].x, 0.25);
  EXPECT_EQ(std::min(segments[0].y, segments[1].y), 0);
  EXPECT_EQ(std::max(segments[0].y, segments[1].y), 1);
  EXPECT_EQ(std::min(segments[2].y, segments[3].y), 1);
  EXPECT_EQ(std::max(segments[2].y, segments[3].y), 2);
  // Outside the values' range, and on a grid of one row, there is no line.
  EXPECT_TRUE(ContourSegments(map, 2.5).empty());
  EXPECT_TRUE(ContourSegments(Grid({0, 1, 2}, {0}, [](double x, double) { return x; }), 0.5).empty());
}

// Every square of a 3 x 3 grid has the centre cell as a corner.
TEST(ContourSegments, ACellWithoutAValueLeavesNoLineInTheSquaresAroundIt) {
  MapData map = Grid({0, 1, 2}, {0, 1, 2}, [](double x, double y) { return x + y; });
  // x + y = 1.5 crosses three squares, x + y = 3.5 the top right one.
  EXPECT_EQ(ContourSegments(map, 1.5).size(), 6u);
  EXPECT_EQ(ContourSegments(map, 3.5).size(), 2u);
  map.values[4] = kNaN;
  EXPECT_TRUE(ContourSegments(map, 1.5).empty());
  EXPECT_TRUE(ContourSegments(map, 3.5).empty());
  map.values[4] = 2;
  map.values[8] = kNaN;  // the corner (2, 2): only the top right square loses its line
  EXPECT_TRUE(ContourSegments(map, 3.5).empty());
  EXPECT_EQ(ContourSegments(map, 1.5).size(), 6u);
}

// The square's corners go (0,0) (1,0) (1,1) (0,1); high values at (0,0) and
// (1,1).  With the mean above the level the high corners join and each line
// cuts off a low corner; with it below each cuts off a high corner.
TEST(ContourSegments, ASaddlePairsItsCrossingsByTheSideOfItsMean) {
  struct Case {
    double high, low, level;
    std::vector<MapPoint> cutOff;  // the corners the two lines cut off, in order
  };
  const Case cases[] = {
      {1.0, 0.0, 0.5, {{1, 0}, {0, 1}}},  // mean 0.5, on the level: above
      {1.0, 0.2, 0.5, {{1, 0}, {0, 1}}},  // mean 0.6
      {0.6, 0.0, 0.5, {{1, 1}, {0, 0}}},  // mean 0.3
  };
  for (const Case& c : cases) {
    MapData map;
    map.x = {0, 1};
    map.y = {0, 1};
    map.values = {c.high, c.low, c.low, c.high};
    const std::vector<MapPoint> segments = ContourSegments(map, c.level);
    ASSERT_EQ(segments.size(), 4u);
    for (std::size_t k = 0; k < 2; ++k) {
      const MapPoint& corner = c.cutOff[k];
      // Both ends on the two sides that meet at the corner.
      for (const MapPoint& end : {segments[2 * k], segments[2 * k + 1]}) {
        EXPECT_TRUE(end.x == corner.x || end.y == corner.y) << c.level << " " << c.low;
        EXPECT_FALSE(end == corner);
      }
      EXPECT_NE(segments[2 * k].x == corner.x, segments[2 * k + 1].x == corner.x);
    }
  }
}

// Whether a square of four corner values crosses `level` on each of its
// sides, side by side as marching squares asks it: the reference the one
// pass over all levels is held to.
int SidesCrossed(const std::array<double, 4>& v, double level) {
  int sides = 0;
  for (std::size_t e = 0; e < 4; ++e) sides += (v[e] < level) != (v[(e + 1) % 4] < level) ? 1 : 0;
  return sides;
}

// All levels in one pass give each level the very segments of its own pass,
// in the same order: levels out of order, on a corner's value (a corner on
// the level counts as above it), outside the values, a saddle, a cell
// without a value.  Each square's points are those its sides' crossings
// make, counted side by side.
TEST(ContourSegments, AllLevelsInOnePassAreEachLevelsOwnSegments) {
  MapData map = Grid({0, 1, 2, 3, 4}, {0, 0.5, 1, 2},
                     [](double x, double y) { return std::sin(1.3 * x) * std::cos(2.1 * y) + 0.1 * x; });
  map.values[7] = kNaN;
  map.values[13] = 1.0;  // two squares whose high corner lies on the level 1.0
  map.values[1] = 0.0, map.values[2] = 1.0, map.values[6] = 0.0, map.values[5] = 1.0;  // a saddle at 0.5
  const std::vector<double> levels = {0.5, -0.25, 1.0, 0.0, 7.0, -3.0, 0.3};
  const std::vector<std::vector<MapPoint>> together = ContourSegments(map, levels);
  ASSERT_EQ(together.size(), levels.size());
  for (std::size_t k = 0; k < levels.size(); ++k) {
    SCOPED_TRACE(levels[k]);
    EXPECT_EQ(together[k], ContourSegments(map, levels[k]));
    std::size_t points = 0;
    for (std::size_t j = 0; j + 1 < map.y.size(); ++j) {
      for (std::size_t i = 0; i + 1 < map.x.size(); ++i) {
        const std::size_t c = j * map.x.size() + i;
        const std::array<double, 4> v = {map.values[c], map.values[c + 1], map.values[c + 1 + map.x.size()],
                                         map.values[c + map.x.size()]};
        if (std::all_of(v.begin(), v.end(), [](double d) { return std::isfinite(d); })) {
          points += static_cast<std::size_t>(SidesCrossed(v, levels[k]));
        }
      }
    }
    EXPECT_EQ(together[k].size(), points);
  }
  EXPECT_TRUE(together[4].empty() && together[5].empty());
  EXPECT_FALSE(together[0].empty() || together[2].empty());
}

TEST(NiceTicks, StepsOfOneTwoOrFiveTimesAPowerOfTenWithAnExactZero) {
  struct Case {
    double low, high;
    int target;
    std::vector<double> ticks;
  };
  const Case cases[] = {
      {0, 1, 5, {0, 0.2, 0.4, 0.6, 0.8, 1}},
      {-0.3, 0.7, 5, {-0.2, 0, 0.2, 0.4, 0.6}},
      {-5.3, -1.9, 8, {-5.0, -4.5, -4.0, -3.5, -3.0, -2.5, -2.0}},
      {120, 980, 4, {200, 400, 600, 800}},
      {3, 3, 6, {3}},
  };
  for (const Case& c : cases) {
    const std::vector<double> ticks = NiceTicks(c.low, c.high, c.target);
    ASSERT_EQ(ticks.size(), c.ticks.size()) << c.low << " " << c.high;
    for (std::size_t k = 0; k < ticks.size(); ++k) EXPECT_NEAR(ticks[k], c.ticks[k], 1e-12) << k;
    for (const double t : ticks) {
      if (std::abs(t) < 1e-12) EXPECT_FALSE(std::signbit(t));  // "0", never "-0" or "1e-17"
    }
  }
  EXPECT_EQ(NiceTicks(-0.3, 0.7, 5)[1], 0.0);
  EXPECT_TRUE(ContourLevels(1, 1).empty());
  EXPECT_EQ(ContourLevels(0, 1).size(), 9u);  // 0.1 .. 0.9, the ends left out
}

// Less than a decade: the ends, and round values between them as densely as
// the labels allow, none crowding an end.
TEST(LogTicks, TheEndsAndRoundValuesBetweenThem) {
  struct Case {
    double low, high;
    int most;
    std::vector<double> ticks;
  };
  const std::vector<Case> cases = {
      {8.2e-4, 1.64e-3, 6, {8.2e-4, 9e-4, 1e-3, 1.2e-3, 1.4e-3, 1.64e-3}},
      {8.2e-4, 1.64e-3, 4, {8.2e-4, 9e-4, 1e-3, 1.64e-3}},
      {3e-4, 2.9e-3, 6, {3e-4, 5e-4, 1e-3, 2e-3, 2.9e-3}},
      {2.1e-3, 4.8e-3, 6, {2.1e-3, 3e-3, 4e-3, 4.8e-3}},
      {1.5e-5, 9.5e-5, 5, {1.5e-5, 2e-5, 5e-5, 9.5e-5}},
      {1.01e-3, 1.05e-3, 6, {1.01e-3, 1.05e-3}},  // nothing round between: the ends alone
  };
  for (const Case& c : cases) {
    const std::vector<double> ticks = LogTicks(c.low, c.high, c.most);
    ASSERT_EQ(ticks.size(), c.ticks.size()) << c.low << " " << c.high << " " << c.most;
    for (std::size_t k = 0; k < ticks.size(); ++k) EXPECT_NEAR(ticks[k] / c.ticks[k], 1, 1e-12) << k;
  }
}

TEST(BestCell, TheHighestOrLowestFiniteValueFirstAmongEquals) {
  MapData map;
  map.x = {0, 1, 2};
  map.y = {0, 1};
  map.values = {0.3, kNaN, 0.9, 0.1, 0.9, 0.1};
  EXPECT_EQ(BestCell(map), 2);
  map.higherIsBetter = false;
  EXPECT_EQ(BestCell(map), 3);
  map.values.assign(6, kNaN);
  EXPECT_EQ(BestCell(map), -1);
  map.values[5] = -std::numeric_limits<double>::infinity();  // not a value either
  EXPECT_EQ(BestCell(map), -1);
}

}  // namespace
}  // namespace tarnivel::charts
