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
// A power law has no viscosity at rest; eta_max is put three decades of
// shear rate below the lowest (shifted) shear rate of the data, where the
// fitted law is extrapolated and no data can contradict it.  The plateau
// law's GammaCr is the lowest shifted shear rate itself: its plateau holds
// the viscosity where the data end, and the die's cavities, whose flow falls
// to nothing at their far ends, never meet a viscosity decades above the
// data's (a plateau three decades lower is one the shooting mode overflows
// in).  The fit then solves the default die with the law in both modes at
// its reference temperature and warns, with the solver's reason, when one
// fails.
//
// Each point's residual is weighted so that every temperature weighs the same
// in total, whatever its number of points.  The standard errors are those of
// the linearised problem, Ceres' covariance scaled by the residual variance
// (the weighted sum of squares over points minus parameters), carried to a
// parameter fitted as its logarithm by the value times the logarithm's error.
//
// The covariance of the parameters themselves (each in its unit) follows from
// that of the fitted numbers x by the same linearisation: with d_i = v_i for
// a logarithm and 1 otherwise, cov(v_i, v_j) = d_i d_j cov(x_i, x_j); their
// correlation r_ij = cov_ij / sqrt(cov_ii cov_jj) is the same for both.  The
// fit warns when a standard error exceeds half its value or |r_ij| > 0.99:
// the data then do not determine those parameters, and the warning says
// which data would (points below the shear rates of a Cross law's missing
// plateau, more temperatures for a shift, ...).
//
// A parameter fixed by the request (FitRequest::fixed) is held at exactly
// the value given and not fitted: a = 2, eta_inf = 0, a WLF C2 about Tg.
#pragma once

#include <functional>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/MaterialFile.h"
#include "report/RheometerData.h"

namespace tarnivel {

// A parameter held at a value instead of fitted, by its key in the file.
struct FixedParameter {
  std::string key;
  double value = 0;
};

struct FitRequest {
  LawKind law = LawKind::Cross;
  ShiftKind shift = ShiftKind::None;
  std::optional<double> referenceC;  // deg C; by default the data's temperature nearest their middle
  std::vector<FixedParameter> fixed;
  // Told how a long fit goes (a line without its end), once it has taken
  // `progressAfterSeconds` and then about every second; none when null.
  std::function<void(const std::string&)> progress;
  double progressAfterSeconds = 2;
};

struct FittedValue {
  std::string_view key;  // as the material file names it
  double value = 0;
  std::string_view unit;
  std::optional<double> standardError;  // none for a value held or set by rule
  bool fixed = false;                   // held at the request's value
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
  // The fitted parameters' keys, and their covariance and correlation
  // matrices row by row (each parameter in its unit).
  std::vector<std::string> fittedKeys;
  std::vector<double> covariance;
  std::vector<double> correlation;
  // What the data do not determine, and a law that does not solve the
  // default die at its reference temperature (each a sentence).
  std::vector<std::string> warnings;

  bool ok() const { return error.empty(); }
};

// The fit; `source` names the data in messages ("data.csv: ...").
FitResult FitMaterial(const RheometerData& data, const FitRequest& request, const std::string& source);

// The comment block of the material file the fit writes (without "# ");
// `notes` (how the data were read and corrected) follow its first line.
std::vector<std::string> FitComment(const FitResult& fit, std::string_view dataName,
                                    const std::vector<std::string>& notes = {});

// The material of a successful fit, named `name`.
Material FittedMaterial(const FitResult& fit, std::string name);

}  // namespace tarnivel
