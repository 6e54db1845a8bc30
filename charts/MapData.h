// A value over the grid of two swept parameters as plain data - what
// tarnivel-batch --plot fills from a study and the viewer from a CSV - and
// the parts of a map that need no drawing: the ticks of an axis, the range
// of the colours, the contour lines and the best cell.  No Qt here, so the
// batch fills the map without it and the tests check the numbers alone.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tarnivel::charts {

// Cell (i, j) lies at (x[i], y[j]).
struct MapData {
  std::string title;
  std::string xName, yName;  // axis titles
  std::string valueName;     // the colour bar's title
  std::vector<double> x, y;
  std::vector<double> values;  // x.size() * y.size(), cell (i, j) at j * x.size() + i; NaN: no value
  std::vector<int> failure;    // the same cells: index into failureNames, -1 when the cell did not fail
  std::vector<std::string> failureNames;
  bool higherIsBetter = true;  // the best cell, and the bright end of the colours
  bool logUnevenness = false;  // the values are log10(1 - U): the best cell names its U
  // The same cells: true where the die breaks a limit the designer set (its
  // entrance pressure above the pressure limit); never the best cell, and
  // hatched on the map.  Empty: no limit.
  std::vector<bool> overLimit;

  bool hasGrid() const { return !x.empty() && !y.empty(); }
};

struct MapPoint {
  double x = 0, y = 0;
  friend bool operator==(const MapPoint&, const MapPoint&) = default;
};

// Round steps of 1, 2 or 5 times a power of ten, about `target` of them
// across [low, high]; {low} when the range is empty.
std::vector<double> NiceTicks(double low, double high, int target);

// The labelled values of a log axis over [low, high] (0 < low < high, less
// than a decade apart): both ends, and between them the round values - 1,
// 2 or 5 times a power of ten, or finer steps for a narrow span: the densest
// set that keeps to `most` labels in all - that are not crowded against an
// end.
std::vector<double> LogTicks(double low, double high, int most);

// The smallest and the largest finite value (only those above 0 when
// `positiveOnly`); {+inf, -inf} when there is none.
std::pair<double, double> FiniteRange(const std::vector<double>& values, bool positiveOnly = false);

// The levels of a map's contour lines over its colour range: its round
// ticks strictly inside the range.
std::vector<double> ContourLevels(double low, double high);

// Where the values cross `level`, by marching squares over the cell
// centres: two points a segment, each on a side of a square of four cells
// with finite values, linearly between its corners.  A saddle pairs the
// crossings by the side the square's mean lies on.
std::vector<MapPoint> ContourSegments(const MapData& map, double level);
// The same for each of `levels`, in one pass over the squares: a square
// crosses only the levels between its lowest corner and its highest, so a
// map of a million cells costs one look at each square, not one a level.
std::vector<std::vector<MapPoint>> ContourSegments(const MapData& map, const std::vector<double>& levels);

// The cell of the best finite value (highest or lowest as the map says; the
// first in cell order among equals) among the cells within the limit, or -1.
int BestCell(const MapData& map);

}  // namespace tarnivel::charts
