/*
 * Turns apparent capillary data into true wall values in three passes: the points are gathered by
 * temperature and distinct shear rate, a slope is found and checked at each rate, and then the
 * points are rewritten. Nested maps carry the results from pass to pass, and their ascending keys
 * put neighbouring rates side by side for the secants. No point is changed before the last slope
 * has passed, so an error return leaves the data as they came.
 */
#include "fit/Rabinowitsch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <vector>

#include "study/CsvText.h"

namespace tarnivel {

CapillaryCorrection CorrectApparentCapillaryData(RheometerData& data, const std::string& source) {
  CapillaryCorrection correction;
  // Per temperature, per distinct shear rate: the sum of ln tau_w and the count.
  std::map<double, std::map<double, std::pair<double, int>>> stress;
  for (const RheometerPoint& p : data.points) {
    auto& at = stress[p.temperatureC][p.shearRate];
    at.first += std::log(p.viscosity * p.shearRate);
    at.second += 1;
  }
  std::map<double, std::map<double, double>> slopes;  // n' per temperature and shear rate
  for (const auto& [temperature, rates] : stress) {
    const std::string at = data.hasTemperature ? "at " + FormatNumber(temperature) + " C " : "";
    if (rates.size() < 2) {
      correction.error = source + ": ";
      correction.error += at;
      correction.error +=
          "the data have one shear rate: the Weissenberg-Rabinowitsch correction needs the slope of "
          "ln(stress) against ln(shear rate), from two shear rates or more";
      return correction;
    }
    std::vector<double> x, y;
    for (const auto& [rate, sum] : rates) {
      x.push_back(std::log(rate));
      y.push_back(sum.first / sum.second);
    }
    const std::size_t n = x.size();
    auto secant = [&](std::size_t k) { return (y[k] - y[k - 1]) / (x[k] - x[k - 1]); };
    std::size_t k = 0;
    for (const auto& [rate, sum] : rates) {
      double slope = 0;
      if (k == 0) {
        slope = secant(1);
      } else if (k == n - 1) {
        slope = secant(n - 1);
      } else {
        // The secant across the shorter gap weighs more. For x = 0, 1, 3 and y = 0, 1, 2 the
        // secants are 1 and 0.5, and the slope is (1 * 0.5 + 2 * 1) / 3 = 0.83.
        const double h1 = x[k] - x[k - 1], h2 = x[k + 1] - x[k];
        slope = (h1 * secant(k + 1) + h2 * secant(k)) / (h1 + h2);
      }
      // The negated test refuses a NaN slope as well.
      if (!(slope > 0) || !std::isfinite(slope)) {
        char shown[32];
        std::snprintf(shown, sizeof shown, "%.3g", slope);
        correction.error = source + ": ";
        correction.error += at;
        correction.error += "near " + FormatNumber(rate) +
                            " 1/s the wall shear stress does not rise with the shear rate (n' = " + std::string(shown) +
                            "): the Weissenberg-Rabinowitsch correction needs a rising stress";
        return correction;
      }
      slopes[temperature][rate] = slope;
      ++k;
    }
  }
  correction.slopeMin = std::numeric_limits<double>::max();
  correction.slopeMax = 0;
  for (RheometerPoint& p : data.points) {
    // The map is keyed by the apparent rate, so the lookup must come before the rate is
    // overwritten. With n' = 0.5 the factor is 1.25: 100 1/s becomes 125 and 1000 Pa.s becomes
    // 800, and the stress stays 100000 Pa.
    const double slope = slopes[p.temperatureC][p.shearRate];
    const double factor = (3 * slope + 1) / (4 * slope);
    p.shearRate = p.shearRate * factor;
    p.viscosity = p.viscosity / factor;
    correction.slopeMin = std::min(correction.slopeMin, slope);
    correction.slopeMax = std::max(correction.slopeMax, slope);
  }
  return correction;
}

}  // namespace tarnivel
