// A melt law's viscosity against the shear rate, for plots: per temperature,
// the rheometer points measured there and the law's curve across them.
// tarnivel-fit --plot and the viewer's page of a material file draw these.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "report/RheometerData.h"
#include "solver/MeltLaw.h"

namespace tarnivel {

struct MeltCurve {
  std::string name;                   // the temperature, "210 C"; empty for data without one or a law without shift
  std::vector<double> dataShearRate;  // 1/s, the points measured at this temperature
  std::vector<double> dataViscosity;  // Pa.s
  std::vector<double> shearRate;      // 1/s, the law's curve, evenly spaced in the logarithm
  std::vector<double> viscosity;      // Pa.s
};

// One curve per temperature of the data, ascending, each with its points and
// the law from half the lowest to twice the highest of their shear rates.
std::vector<MeltCurve> MeltCurvesOverData(const MeltLaw& law, const RheometerData& data);

// The law alone at each of `temperaturesC` (ascending; none: one curve,
// unnamed, at the reference temperature; a cross-wlf law at D2 + 130 K) from `lowShearRate` to
// `highShearRate` (1/s).
std::vector<MeltCurve> MeltCurvesOfLaw(const MeltLaw& law, const std::vector<double>& temperaturesC,
                                       double lowShearRate, double highShearRate);

// The root mean square of the law's relative error of the viscosity over the
// points, each at its own temperature, unweighted.
double RmsRelativeError(const RheometerData& data, const MeltLaw& law);

// The title of a law drawn over the data it was fitted to, as both drawings
// name it: "cross law fitted to data.csv  ·  RMS relative error 1.2 %" (UTF-8).
std::string FittedLawTitle(const MeltLaw& law, std::string_view dataName, double rmsRelativeError);

}  // namespace tarnivel
