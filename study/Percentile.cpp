#include "study/Percentile.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tarnivel {

double SortedPercentile(const std::vector<double>& sorted, double q) {
  if (sorted.empty()) return std::nan("");
  const double h = static_cast<double>(sorted.size() - 1) * q / 100.0;
  const auto lo = static_cast<std::size_t>(std::floor(std::max(h, 0.0)));
  if (lo + 1 >= sorted.size()) return sorted.back();
  return sorted[lo] + (h - static_cast<double>(lo)) * (sorted[lo + 1] - sorted[lo]);
}

std::vector<double> SortedFinite(std::vector<double> values) {
  values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return !std::isfinite(v); }), values.end());
  std::sort(values.begin(), values.end());
  return values;
}

double Percentile(std::vector<double> values, double q) { return SortedPercentile(SortedFinite(std::move(values)), q); }

}  // namespace tarnivel
