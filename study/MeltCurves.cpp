#include "study/MeltCurves.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "study/CsvText.h"

namespace tarnivel {

namespace {

constexpr int kCurveSteps = 80;  // 81 points a curve

std::string TemperatureName(double temperatureC) { return FormatNumber(temperatureC) + " C"; }

// The law at `temperatureC` from `low` to `high` (1/s), evenly in the logarithm.
void AddLawCurve(MeltCurve& curve, const MeltLaw& law, double temperatureC, double low, double high) {
  const double aT = LawShiftFactor(law, temperatureC);
  const double from = std::log10(low), to = std::log10(high);
  for (int k = 0; k <= kCurveSteps; ++k) {
    const double rate = std::pow(10.0, from + (to - from) * k / kCurveSteps);
    curve.shearRate.push_back(rate);
    curve.viscosity.push_back(Viscosity(law, rate, aT));
  }
}

}  // namespace

std::vector<MeltCurve> MeltCurvesOverData(const MeltLaw& law, const RheometerData& data) {
  std::vector<MeltCurve> curves;
  for (const double t : DataTemperatures(data)) {
    MeltCurve curve;
    if (data.hasTemperature) curve.name = TemperatureName(t);
    double low = 0, high = 0;
    for (const RheometerPoint& p : data.points) {
      if (p.temperatureC != t) continue;
      curve.dataShearRate.push_back(p.shearRate);
      curve.dataViscosity.push_back(p.viscosity);
      low = low == 0 ? p.shearRate : std::min(low, p.shearRate);
      high = std::max(high, p.shearRate);
    }
    AddLawCurve(curve, law, t, low / 2, high * 2);
    curves.push_back(std::move(curve));
  }
  return curves;
}

std::vector<MeltCurve> MeltCurvesOfLaw(const MeltLaw& law, const std::vector<double>& temperaturesC,
                                       double lowShearRate, double highShearRate) {
  std::vector<MeltCurve> curves;
  if (temperaturesC.empty()) {
    curves.emplace_back();
    // A cross-wlf law has no reference temperature: drawn 130 K above its T*
    // (D2, near the glass transition), among the temperatures melts are worked at.
    const double at = law.kind == LawKind::CrossWlf ? law.d2 - kCelsiusZeroInKelvin + 130.0 : law.shift.referenceC;
    AddLawCurve(curves.back(), law, at, lowShearRate, highShearRate);
    return curves;
  }
  for (const double t : temperaturesC) {
    MeltCurve curve;
    curve.name = TemperatureName(t);
    AddLawCurve(curve, law, t, lowShearRate, highShearRate);
    curves.push_back(std::move(curve));
  }
  return curves;
}

double RmsRelativeError(const RheometerData& data, const MeltLaw& law) {
  double sum = 0;
  for (const RheometerPoint& p : data.points) {
    const double eta = Viscosity(law, p.shearRate, LawShiftFactor(law, p.temperatureC));
    const double e = eta / p.viscosity - 1;
    sum += e * e;
  }
  return std::sqrt(sum / static_cast<double>(data.points.size()));
}

std::string FittedLawTitle(const MeltLaw& law, std::string_view dataName, double rmsRelativeError) {
  char rms[64];
  std::snprintf(rms, sizeof rms, "%.3g %%", 100 * rmsRelativeError);
  return std::string(LawName(law.kind)) + " law fitted to " + std::string(dataName) + "  \u00b7  RMS relative error " +
         rms;
}

}  // namespace tarnivel
