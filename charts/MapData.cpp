#include "charts/MapData.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace tarnivel::charts {

std::vector<double> NiceTicks(double low, double high, int target) {
  if (!(high > low) || !std::isfinite(high - low)) return {low};
  const double rough = (high - low) / target;
  const double decade = std::pow(10.0, std::floor(std::log10(rough)));
  const double f = rough / decade;
  const double step = decade * (f < 1.5 ? 1 : f < 3 ? 2 : f < 7 ? 5 : 10);
  std::vector<double> ticks;
  for (double k = std::ceil(low / step); k * step <= high + step * 1e-9; ++k) {
    const double v = k * step;
    ticks.push_back(std::abs(v) < step * 1e-9 ? 0.0 : v);
  }
  return ticks;
}

std::vector<double> LogTicks(double low, double high, int most) {
  if (!(low > 0) || !(high > low)) return {low};
  const double span = std::log10(high / low);
  // The round values strictly inside, kept clear of the ends by a quarter of
  // the spacing `most` labels would have.
  const double clear = span / std::max(most - 1, 1) / 4;
  auto inside = [&](const std::vector<double>& mantissas) {
    std::vector<double> values;
    for (double decade = std::pow(10.0, std::floor(std::log10(low))); decade <= high; decade *= 10) {
      for (const double m : mantissas) {
        const double v = m * decade;
        const double at = std::log10(v / low);
        if (at > clear && at < span - clear) values.push_back(v);
      }
    }
    return values;
  };
  std::vector<double> between;
  for (const std::vector<double>& mantissas : {std::vector<double>{1},
                                               {1, 5},
                                               {1, 2, 5},
                                               {1, 2, 3, 4, 5, 6, 7, 8, 9},
                                               {1, 1.2, 1.4, 1.6, 1.8, 2, 2.5, 3, 3.5, 4, 4.5, 5, 6, 7, 8, 9}}) {
    std::vector<double> values = inside(mantissas);
    if (static_cast<int>(values.size()) + 2 > most) break;
    between = std::move(values);
  }
  std::vector<double> ticks{low};
  ticks.insert(ticks.end(), between.begin(), between.end());
  ticks.push_back(high);
  return ticks;
}

std::pair<double, double> FiniteRange(const std::vector<double>& values, bool positiveOnly) {
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  for (const double v : values) {
    if (!std::isfinite(v) || (positiveOnly && v <= 0)) continue;
    low = std::min(low, v);
    high = std::max(high, v);
  }
  return {low, high};
}

std::vector<double> ContourLevels(double low, double high) {
  std::vector<double> levels;
  if (!(high > low)) return levels;
  for (const double level : NiceTicks(low, high, 8)) {
    if (level > low && level < high) levels.push_back(level);
  }
  return levels;
}

namespace {

// The point a fraction t of the way from a to b.
MapPoint Between(const MapPoint& a, const MapPoint& b, double t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

}  // namespace

namespace {

// A square of four cell centres with finite values, corners counter-clockwise
// from (i, j).
struct Square {
  std::array<double, 4> v;
  std::array<MapPoint, 4> corner;
};

// The square's segments where its values cross `level`.
void CrossSquare(const Square& s, double level, std::vector<MapPoint>& segments) {
  std::array<MapPoint, 4> cross;
  int crossings = 0;
  for (std::size_t e = 0; e < 4; ++e) {
    const double a = s.v[e];
    const double b = s.v[(e + 1) % 4];
    if ((a < level) == (b < level)) continue;
    cross[static_cast<std::size_t>(crossings)] = Between(s.corner[e], s.corner[(e + 1) % 4], (level - a) / (b - a));
    ++crossings;
  }
  if (crossings == 2) {
    segments.push_back(cross[0]);
    segments.push_back(cross[1]);
  } else if (crossings == 4) {  // a saddle: the centre's side decides the pairing
    const bool centreAbove = (s.v[0] + s.v[1] + s.v[2] + s.v[3]) / 4 >= level;
    const bool firstAbove = s.v[0] >= level;
    const std::size_t a = centreAbove == firstAbove ? 0 : 1;
    for (std::size_t k = 0; k < 4; ++k) segments.push_back(cross[(a + k) % 4]);
  }
}

}  // namespace

std::vector<MapPoint> ContourSegments(const MapData& map, double level) {
  return std::move(ContourSegments(map, std::vector<double>{level}).front());
}

std::vector<std::vector<MapPoint>> ContourSegments(const MapData& map, const std::vector<double>& levels) {
  std::vector<std::vector<MapPoint>> segments(levels.size());
  const std::size_t nx = map.x.size();
  const std::size_t ny = map.y.size();
  if (map.values.size() < nx * ny) return segments;
  auto value = [&](std::size_t i, std::size_t j) { return map.values[j * nx + i]; };
  Square s;
  for (std::size_t j = 0; j + 1 < ny; ++j) {
    for (std::size_t i = 0; i + 1 < nx; ++i) {
      s.v = {value(i, j), value(i + 1, j), value(i + 1, j + 1), value(i, j + 1)};
      if (!std::all_of(s.v.begin(), s.v.end(), [](double d) { return std::isfinite(d); })) continue;
      // A level is crossed where a corner lies below it and another not.
      const double low = std::min(std::min(s.v[0], s.v[1]), std::min(s.v[2], s.v[3]));
      const double high = std::max(std::max(s.v[0], s.v[1]), std::max(s.v[2], s.v[3]));
      bool placed = false;
      for (std::size_t k = 0; k < levels.size(); ++k) {
        if (!(low < levels[k] && levels[k] <= high)) continue;
        if (!placed) {
          s.corner = {MapPoint{map.x[i], map.y[j]}, MapPoint{map.x[i + 1], map.y[j]},
                      MapPoint{map.x[i + 1], map.y[j + 1]}, MapPoint{map.x[i], map.y[j + 1]}};
          placed = true;
        }
        CrossSquare(s, levels[k], segments[k]);
      }
    }
  }
  return segments;
}

int BestCell(const MapData& map) {
  int best = -1;
  const std::size_t cells = std::min(map.values.size(), map.x.size() * map.y.size());
  for (std::size_t cell = 0; cell < cells; ++cell) {
    const double v = map.values[cell];
    if (!std::isfinite(v) || (cell < map.overLimit.size() && map.overLimit[cell])) continue;
    const double b = best < 0 ? v : map.values[static_cast<std::size_t>(best)];
    if (best < 0 || (map.higherIsBetter ? v > b : v < b)) best = static_cast<int>(cell);
  }
  return best;
}

}  // namespace tarnivel::charts
