// A melt law fitted to rheometer data: weighted nonlinear least squares on
// the logarithm of the viscosity with Ceres Solver, the law's own formulas
// (solver/MeltLaw.h) differentiated automatically.
//
// What is fitted, per law (ln: the parameter is fitted as its logarithm, so it
// stays positive and its steps are relative):
//   cross            ln eta0, ln lambda, n
//   carreau-yasuda   ln eta0, ln lambda, n, ln a        (eta_inf held at 0)
//   power-law        ln K, n             (eta_max set where the data end, below)
//   power-law-plateau ln Eta0, PowerN    (Gamma0 held at 1 1/s, GammaCr below)
// and with several temperatures the shift: arrhenius ln E, wlf ln C1, ln C2,
// about the reference temperature.  The index n stays within 0.01 to 1.5.
//
// A power law has no viscosity at rest; eta_max and GammaCr are put three
// decades of shear rate below the lowest (shifted) shear rate of the data,
// where the fitted law is extrapolated and no data can contradict it.
//
// Each point's residual is weighted so that every temperature weighs the same
// in total, whatever its number of points.  The standard errors are those of
// the linearised problem, Ceres' covariance scaled by the residual variance
// (the weighted sum of squares over points minus parameters), carried to a
// parameter fitted as its logarithm by the value times the logarithm's error.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/MaterialFile.h"
#include "report/RheometerData.h"

namespace tarnivel {

struct FitRequest {
  LawKind law = LawKind::Cross;
  ShiftKind shift = ShiftKind::None;
  std::optional<double> referenceC;  // deg C; by default the data's temperature nearest their middle
};

struct FittedValue {
  std::string_view key;  // as the material file names it
  double value = 0;
  std::string_view unit;
  std::optional<double> standardError;  // none for a value held or set by rule
};

struct FitResult {
  std::string error;         // empty when the fit succeeded
  bool dataRefused = false;  // the error is the data's or the request's, found before fitting

  MeltLaw law;
  FitRange range;                    // the data's shear rates and temperatures
  std::vector<FittedValue> values;   // the law's, then the shift's
  std::vector<double> temperatures;  // the data's, ascending
  double referenceC = 0;             // deg C, when several temperatures
  int points = 0;
  double rmsRelativeError = 0;  // of the viscosity, unweighted over every point
  int iterations = 0;

  bool ok() const { return error.empty(); }
};

// The fit; `source` names the data in messages ("data.csv: ...").
FitResult FitMaterial(const RheometerData& data, const FitRequest& request, const std::string& source);

// The comment block of the material file the fit writes (without "# ").
std::vector<std::string> FitComment(const FitResult& fit, std::string_view dataName);

// The material of a successful fit, named `name`.
Material FittedMaterial(const FitResult& fit, std::string name);

}  // namespace tarnivel
