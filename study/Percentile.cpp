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

std::vector<double> Percentiles(std::vector<double> values, const std::vector<double>& qs) {
  values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return !std::isfinite(v); }), values.end());
  std::vector<double> found;
  for (const double q : qs) {
    if (values.empty()) {
      found.push_back(std::nan(""));
      continue;
    }
    // SortedPercentile's order statistics lo and lo + 1, and its formula.
    const double h = static_cast<double>(values.size() - 1) * q / 100.0;
    const auto lo = static_cast<std::size_t>(std::floor(std::max(h, 0.0)));
    if (lo + 1 >= values.size()) {
      found.push_back(*std::max_element(values.begin(), values.end()));
      continue;
    }
    const auto at = values.begin() + static_cast<std::ptrdiff_t>(lo);
    std::nth_element(values.begin(), at, values.end());
    const double below = *at, above = *std::min_element(at + 1, values.end());
    found.push_back(below + (h - static_cast<double>(lo)) * (above - below));
  }
  return found;
}

double Percentile(std::vector<double> values, double q) { return SortedPercentile(SortedFinite(std::move(values)), q); }

}  // namespace tarnivel
