// What PrepareMap makes of a small map: one pixel a cell with y rising
// upwards, the worst value at the dark end of the colours and the best at
// the bright end whichever way is better, failed cells grey and in their
// outcome's mask, empty cells white, the contour levels inside the range and
// a limit's contour last.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "charts/MapPainter.h"

namespace tarnivel::charts {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const QRgb kDark = qRgb(0x44, 0x01, 0x54);    // the viridis scale's ends
const QRgb kBright = qRgb(0xfd, 0xe7, 0x25);  //
const QRgb kFailed = qRgb(0xe8, 0xe8, 0xe8);
const QRgb kEmpty = qRgb(0xff, 0xff, 0xff);

// Three across, two up: (0,0) fails with the second outcome, (0,1) has no
// row yet, the others rise from 1 at (1,0) to 4 at (2,1).
MapFigure SmallMap(bool higherIsBetter) {
  MapData map;
  map.x = {10, 20, 30};
  map.y = {0.5, 0.7};
  map.values = {kNaN, 1, 2, kNaN, 3, 4};
  map.failure = {1, -1, -1, -1, -1, -1};
  map.failureNames = {"fp-fault", "no-solution"};
  map.higherIsBetter = higherIsBetter;
  return MapFigure(map);
}

// The pixel of cell (i, j): row 0 of the image is the top of the map.
QRgb Pixel(const MapFigure& f, int i, int j) {
  return f.cells.pixel(i, static_cast<int>(f.y.size()) - 1 - j) | 0xff000000u;
}

TEST(PrepareMap, CellsTakeTheirColoursUpwardsWithTheBestBright) {
  for (const bool higherIsBetter : {true, false}) {
    MapFigure f = SmallMap(higherIsBetter);
    PrepareMap(f);
    ASSERT_EQ(f.cells.size(), QSize(3, 2));
    EXPECT_EQ(f.low, 1);
    EXPECT_EQ(f.high, 4);
    EXPECT_EQ(Pixel(f, 0, 0), kFailed);
    EXPECT_EQ(Pixel(f, 0, 1), kEmpty);
    EXPECT_EQ(Pixel(f, 2, 1), higherIsBetter ? kBright : kDark);  // 4
    EXPECT_EQ(Pixel(f, 1, 0), higherIsBetter ? kDark : kBright);  // 1
    EXPECT_EQ(f.bestCell, higherIsBetter ? 5 : 1);
    // The middle values between the ends, brighter towards the better.
    const auto lightness = [&](int i, int j) { return QColor(Pixel(f, i, j)).lightnessF(); };
    EXPECT_EQ(lightness(2, 0) < lightness(1, 1), higherIsBetter);  // 2 and 3
  }
}

TEST(PrepareMap, FailedCellsAreMaskedAndCountedByOutcome) {
  MapFigure f = SmallMap(true);
  f.failure[4] = 1;  // (1,1), which has a value too, is still counted
  PrepareMap(f);
  ASSERT_EQ(f.failureMasks.size(), 2u);
  EXPECT_EQ(f.failureCounts, (std::vector<int>{0, 2}));
  for (int j = 0; j < 2; ++j) {
    for (int i = 0; i < 3; ++i) {
      const bool failed = (i == 0 && j == 0) || (i == 1 && j == 1);
      EXPECT_EQ(qAlpha(f.failureMasks[1].pixel(i, 1 - j)), failed ? 255 : 0) << i << " " << j;
      EXPECT_EQ(qAlpha(f.failureMasks[0].pixel(i, 1 - j)), 0);
    }
  }
}

TEST(PrepareMap, ContoursAtRoundLevelsInsideTheRangeAndTheLimitLast) {
  MapFigure f = SmallMap(true);
  f.limit = 3.5;
  PrepareMap(f);
  // NiceTicks(1, 4, 8): steps of 0.5; the ends 1 and 4 draw no line.
  const std::vector<double> levels = {1.5, 2, 2.5, 3, 3.5};
  ASSERT_EQ(f.contours.size(), levels.size() + 1);
  for (std::size_t k = 0; k < levels.size(); ++k) {
    EXPECT_DOUBLE_EQ(f.contours[k].level, levels[k]);
    EXPECT_FALSE(f.contours[k].limit);
  }
  EXPECT_TRUE(f.contours.back().limit);
  EXPECT_EQ(f.contours.back().level, 3.5);
  // Only the square of x 20..30 has four values, 1 and 2 below, 3 and 4
  // above: 3.5 crosses its right side (2 to 4) three quarters up and its
  // top side (4 to 3) half way.
  const std::vector<MapPoint>& limit = f.contours.back().segments;
  ASSERT_EQ(limit.size(), 2u);
  EXPECT_EQ(limit[0], (MapPoint{30, 0.5 + (0.7 - 0.5) * 0.75}));
  EXPECT_EQ(limit[1], (MapPoint{25, 0.7}));
}

TEST(PrepareMap, AMapOfNoValueHasNoBestCellNorContours) {
  MapFigure f = SmallMap(true);
  f.values.assign(6, kNaN);
  PrepareMap(f);
  EXPECT_EQ(f.bestCell, -1);
  EXPECT_TRUE(f.contours.empty());
  EXPECT_EQ(f.low, 0);
  EXPECT_EQ(f.high, 0);
  EXPECT_EQ(Pixel(f, 2, 1), kEmpty);
  EXPECT_EQ(Pixel(f, 0, 0), kFailed);
}

}  // namespace
}  // namespace tarnivel::charts
