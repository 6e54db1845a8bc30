#include "fit/MaterialFit.h"

#include <ceres/ceres.h>
#include <glog/logging.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <span>

#include "solver/MeltParameters.h"
#include "study/CsvText.h"
#include "study/MeltCurves.h"

namespace tarnivel {

namespace {

// How a fitted number maps to the law: as itself or as its logarithm.
struct Variable {
  MeltKey key;
  bool logarithm = true;
  double lower = -60;  // bounds on the fitted number (the logarithm, where it is one)
  double upper = 60;
};

constexpr double kDecadesBelowData = 3;  // where a power law's bound sits

// The fitted parameters of `keys` (MeltParameters.h), in their order, with
// their bounds; C2's lower bound is `c2Lower` (K).
void AddVariables(std::vector<Variable>& variables, std::span<const MeltKey> keys, double c2Lower) {
  for (const MeltKey& k : keys) {
    if (k.fit == FitAs::Held) continue;
    Variable v{k, k.fit == FitAs::Logarithm};
    const double lower = k.parameter == MeltParameter::C2 ? c2Lower : k.fitLower;
    if (!v.logarithm) {
      v.lower = lower;
      v.upper = k.fitUpper;
    } else if (k.fitUpper != 0) {
      v.lower = std::log(lower);
      v.upper = std::log(k.fitUpper);
    }
    variables.push_back(v);
  }
}

// The values of the law held in the fit.
struct HeldValues {
  double referenceC = 0;
  double lowestRate = 0;  // 1/s: GammaCr of the plateau law
  double c2Lower = 1;     // K: the WLF shift's C2 keeps C2 + T - Tref positive at every temperature of the data
};

// The value the fit holds a parameter it does not fit at.
double HeldValue(const MeltKey& key, const HeldValues& held) {
  switch (key.parameter) {
    case MeltParameter::PlateauGamma0:
      return 1;
    case MeltParameter::PlateauGammaCr:
      return held.lowestRate;
    case MeltParameter::ReferenceC:
      return held.referenceC;
    default:
      return key.byDefault;  // a power law unbounded within the data, eta_inf 0
  }
}

// The law of the fitted numbers x (in the order of the variables: the law's
// keys, then the shift's).
template <typename T>
BasicMeltLaw<T> LawOf(LawKind kind, ShiftKind shift, const T* x, const HeldValues& held) {
  using std::exp;
  BasicMeltLaw<T> law;
  law.kind = kind;
  law.shift.kind = shift;
  law.shift.referenceC = T(held.referenceC);  // also without a shift, as the data's temperature
  int k = 0;
  for (const std::span<const MeltKey> keys : {LawKeys(kind), ShiftKeys(shift)}) {
    for (const MeltKey& key : keys) {
      T& member = *LawMember(law, key.parameter);
      switch (key.fit) {
        case FitAs::Held:
          member = T(HeldValue(key, held));
          break;
        case FitAs::Itself:
          member = x[k++];
          break;
        case FitAs::Logarithm:
          member = exp(x[k++]);
          break;
      }
    }
  }
  return law;
}

// One point's weighted residual: weight * (ln eta(law) - ln eta(data)).
struct LogViscosityResidual {
  LawKind law;
  ShiftKind shift;
  HeldValues held;
  RheometerPoint point;
  double weight;

  template <typename T>
  bool operator()(T const* const* x, T* residual) const {
    using std::log;
    const BasicMeltLaw<T> fitted = LawOf(law, shift, x[0], held);
    const T aT = ShiftFactor(fitted.shift, T(point.temperatureC));
    const T eta = Viscosity(fitted, T(point.shearRate), aT);
    residual[0] = weight * (log(eta) - std::log(point.viscosity));
    // A law that overflows at these numbers is a step the solver must not
    // take: a failed evaluation says so without Ceres' warning.
    using ceres::isfinite;
    using std::isfinite;
    return isfinite(residual[0]);
  }
};

double ReferenceTemperature(const std::vector<double>& temperatures) {
  const double middle = (temperatures.front() + temperatures.back()) / 2;
  double best = temperatures.front();
  for (const double t : temperatures) {
    if (std::abs(t - middle) < std::abs(best - middle)) best = t;
  }
  return best;
}

// Six digits: what a comment shows of a fitted number (the keys hold them all).
std::string Short(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

std::string Celsius(double t) { return FormatNumber(t) + " C"; }

std::string TemperatureList(const std::vector<double>& temperatures) {
  std::string text;
  for (const double t : temperatures) text += (text.empty() ? "" : ", ") + FormatNumber(t);
  return text + " C";
}

// The refusal of the data and the request before any fitting, or "".
std::string RequestProblem(const RheometerData& data, const FitRequest& request, std::size_t parameters,
                           const std::vector<double>& temperatures) {
  const std::string law(LawName(request.law));
  if (request.shift != ShiftKind::None && temperatures.size() < 2) {
    return "the " + std::string(ShiftName(request.shift)) +
           " shift needs data at two temperatures or more; the data have " +
           (data.hasTemperature ? "one (" + TemperatureList(temperatures) + ")" : "no temperature_C column");
  }
  if (request.shift == ShiftKind::None && temperatures.size() > 1) {
    return "the data hold " + std::to_string(temperatures.size()) + " temperatures (" + TemperatureList(temperatures) +
           "): name a shift (--shift arrhenius or --shift wlf) or give the data of one temperature";
  }
  if (request.referenceC && request.shift == ShiftKind::None) {
    return "a reference temperature is for a shift: name one (--shift arrhenius or --shift wlf)";
  }
  if (request.referenceC && !(std::isfinite(*request.referenceC) && *request.referenceC > -kCelsiusZeroInKelvin)) {
    return "the reference temperature must be above absolute zero (-273.15 C)";
  }
  if (data.points.size() <= parameters) {
    return std::to_string(data.points.size()) + " point" + (data.points.size() == 1 ? "" : "s") + " for the " + law +
           " law" +
           (request.shift == ShiftKind::None ? "" : " with the " + std::string(ShiftName(request.shift)) + " shift") +
           ", which has " + std::to_string(parameters) + " parameters: a fit needs at least " +
           std::to_string(parameters + 1) + " points";
  }
  return {};
}

// Each temperature weighs the same in total.
std::vector<double> PointWeights(const RheometerData& data) {
  std::map<double, int> count;
  for (const RheometerPoint& p : data.points) ++count[p.temperatureC];
  const double n = static_cast<double>(data.points.size());
  const double groups = static_cast<double>(count.size());
  std::vector<double> weights;
  for (const RheometerPoint& p : data.points) weights.push_back(std::sqrt(n / (groups * count[p.temperatureC])));
  return weights;
}

// The power law through the data by ordinary least squares on ln eta against
// ln rate: the start of every law's index and of the power law's consistency.
struct LogLine {
  double slope = 0;
  double intercept = 0;
};

LogLine PowerLawLine(const RheometerData& data) {
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  const double n = static_cast<double>(data.points.size());
  for (const RheometerPoint& p : data.points) {
    const double x = std::log(p.shearRate), y = std::log(p.viscosity);
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  }
  const double denominator = n * sxx - sx * sx;
  LogLine line;
  line.slope = denominator > 0 ? (n * sxy - sx * sy) / denominator : 0;
  line.intercept = (sy - line.slope * sx) / n;
  return line;
}

struct Start {
  std::vector<double> x;
};

// Starting points: the law's index from the data's slope, its viscosity at
// rest above the highest viscosity, its time constant at a few decades across
// the data's shear rates.
std::vector<Start> Starts(const RheometerData& data, const FitRequest& request, const HeldValues& held) {
  const LogLine line = PowerLawLine(data);
  double maxEta = 0, minRate = std::numeric_limits<double>::max(), maxRate = 0;
  for (const RheometerPoint& p : data.points) {
    maxEta = std::max(maxEta, p.viscosity);
    minRate = std::min(minRate, p.shearRate);
    maxRate = std::max(maxRate, p.shearRate);
  }
  const double index = std::clamp(line.slope + 1, 0.05, 1.5);
  std::vector<double> shift;
  if (request.shift == ShiftKind::Arrhenius) shift = {std::log(40000.0)};
  if (request.shift == ShiftKind::Wlf) {
    shift = {std::log(8.86), std::log(std::max(101.6, 2 * held.c2Lower))};
  }
  std::vector<Start> starts;
  auto add = [&](std::vector<double> x) {
    x.insert(x.end(), shift.begin(), shift.end());
    starts.push_back({std::move(x)});
  };
  switch (request.law) {
    case LawKind::PowerLawPlateau:  // Gamma0 = 1: Eta0 is the consistency
    case LawKind::PowerLaw:
      add({line.intercept, index});
      break;
    case LawKind::Cross:
    case LawKind::CarreauYasuda: {
      const double shearThinning = std::clamp(index, 0.1, 0.9);
      for (double decade = -2; decade <= 2; decade += 1) {
        const double lambda = std::pow(10.0, decade) / std::sqrt(minRate * maxRate);
        std::vector<double> x = {std::log(1.2 * maxEta), std::log(lambda), shearThinning};
        if (request.law == LawKind::CarreauYasuda) x.push_back(std::log(2.0));
        add(x);
      }
      break;
    }
  }
  return starts;
}

struct Solution {
  std::vector<double> x;
  double cost = std::numeric_limits<double>::infinity();
  int iterations = 0;
  bool converged = false;
};

void AddResiduals(ceres::Problem& problem, const RheometerData& data, const FitRequest& request, const HeldValues& held,
                  const std::vector<Variable>& variables, std::vector<double>& x) {
  const std::vector<double> weights = PointWeights(data);
  for (std::size_t i = 0; i < data.points.size(); ++i) {
    auto* cost = new ceres::DynamicAutoDiffCostFunction<LogViscosityResidual, 8>(
        new LogViscosityResidual{request.law, request.shift, held, data.points[i], weights[i]});
    cost->AddParameterBlock(static_cast<int>(variables.size()));
    cost->SetNumResiduals(1);
    problem.AddResidualBlock(cost, nullptr, x.data());
  }
  for (std::size_t k = 0; k < variables.size(); ++k) {
    problem.SetParameterLowerBound(x.data(), static_cast<int>(k), variables[k].lower);
    problem.SetParameterUpperBound(x.data(), static_cast<int>(k), variables[k].upper);
  }
}

Solution Solve(const RheometerData& data, const FitRequest& request, const HeldValues& held,
               const std::vector<Variable>& variables, const Start& start) {
  Solution solution;
  solution.x = start.x;
  for (std::size_t k = 0; k < variables.size(); ++k) {
    solution.x[k] = std::clamp(solution.x[k], variables[k].lower, variables[k].upper);
  }
  ceres::Problem problem;
  AddResiduals(problem, data, request, held, variables, solution.x);
  ceres::Solver::Options options;
  options.linear_solver_type = ceres::DENSE_QR;
  options.max_num_iterations = 500;
  options.function_tolerance = 1e-14;
  options.gradient_tolerance = 1e-14;
  options.parameter_tolerance = 1e-12;
  options.logging_type = ceres::SILENT;
  options.num_threads = 1;
  ceres::Solver::Summary summary;
  ceres::Solve(options, &problem, &summary);
  solution.converged = summary.termination_type == ceres::CONVERGENCE && std::isfinite(summary.final_cost);
  solution.cost = summary.final_cost;
  solution.iterations = static_cast<int>(summary.iterations.size());
  return solution;
}

// The covariance of the fitted numbers at the solution, scaled by the
// residual variance; nothing when the data do not determine them.
std::optional<std::vector<double>> Covariance(const RheometerData& data, const FitRequest& request,
                                              const HeldValues& held, const std::vector<Variable>& variables,
                                              Solution& solution) {
  ceres::Problem problem;
  AddResiduals(problem, data, request, held, variables, solution.x);
  ceres::Covariance::Options options;
  options.algorithm_type = ceres::DENSE_SVD;
  options.num_threads = 1;
  // Bounds do not enter the covariance: the linearised problem is unconstrained.
  options.apply_loss_function = false;
  ceres::Covariance covariance(options);
  const std::vector<std::pair<const double*, const double*>> blocks = {{solution.x.data(), solution.x.data()}};
  if (!covariance.Compute(blocks, &problem)) return std::nullopt;
  const std::size_t p = variables.size();
  std::vector<double> c(p * p);
  if (!covariance.GetCovarianceBlock(solution.x.data(), solution.x.data(), c.data())) return std::nullopt;
  const double variance = 2 * solution.cost / static_cast<double>(data.points.size() - p);
  for (double& v : c) v *= variance;
  for (std::size_t k = 0; k < p; ++k) {
    if (!(std::isfinite(c[k * p + k]) && c[k * p + k] >= 0)) return std::nullopt;
  }
  return c;
}

// The lowest shear rate of the data at the reference temperature (shifted).
double LowestShiftedRate(const RheometerData& data, const MeltLaw& law) {
  double lowest = std::numeric_limits<double>::max();
  for (const RheometerPoint& p : data.points) {
    lowest = std::min(lowest, ShiftFactor(law.shift, p.temperatureC) * p.shearRate);
  }
  return lowest;
}

FitRange DataRange(const RheometerData& data, const std::vector<double>& temperatures) {
  FitRange range;
  range.shearRateMin = std::numeric_limits<double>::max();
  for (const RheometerPoint& p : data.points) {
    range.shearRateMin = std::min(range.shearRateMin, p.shearRate);
    range.shearRateMax = std::max(range.shearRateMax, p.shearRate);
  }
  if (data.hasTemperature) {
    range.temperatureMinC = temperatures.front();
    range.temperatureMaxC = temperatures.back();
  }
  return range;
}

// The file's values with their standard errors: a logarithm's error times the value.
std::vector<FittedValue> Values(const MeltLaw& law, const std::vector<Variable>& variables,
                                const std::vector<double>& covariance) {
  std::vector<FittedValue> values;
  std::vector<MaterialParameter> parameters = LawParameters(law);
  for (const MaterialParameter& p : ShiftParameters(law.shift)) parameters.push_back(p);
  const std::size_t n = variables.size();
  for (const MaterialParameter& p : parameters) {
    FittedValue v{p.key, p.value, p.unit, std::nullopt};
    for (std::size_t k = 0; k < n; ++k) {
      if (variables[k].key.key != p.key) continue;
      const double error = std::sqrt(covariance[k * n + k]);
      v.standardError = variables[k].logarithm ? p.value * error : error;
    }
    values.push_back(v);
  }
  return values;
}

}  // namespace

FitResult FitMaterial(const RheometerData& data, const FitRequest& request, const std::string& source) {
  // Ceres logs through glog to standard error (a rank-deficient covariance is
  // an ERROR there); the fit says what went wrong in its own message instead.
  // glog's level is the process's: only fatal messages stay.
  FLAGS_minloglevel = google::GLOG_FATAL;
  FitResult fit;
  fit.temperatures = DataTemperatures(data);
  fit.points = static_cast<int>(data.points.size());
  HeldValues held;
  if (!fit.temperatures.empty()) held.referenceC = request.referenceC.value_or(ReferenceTemperature(fit.temperatures));
  if (!fit.temperatures.empty()) held.c2Lower = std::max(1.0, held.referenceC - fit.temperatures.front() + 1);
  std::vector<Variable> variables;
  AddVariables(variables, LawKeys(request.law), held.c2Lower);
  AddVariables(variables, ShiftKeys(request.shift), held.c2Lower);
  if (std::string problem = RequestProblem(data, request, variables.size(), fit.temperatures); !problem.empty()) {
    fit.error = source + ": " + problem;
    fit.dataRefused = true;
    return fit;
  }
  fit.referenceC = held.referenceC;
  // The plateau law's GammaCr is placed below the data at the reference
  // temperature; the shift is not known before the fit, so the unshifted
  // lowest rate with a margin of six decades serves during it.
  held.lowestRate = std::numeric_limits<double>::max();
  for (const RheometerPoint& p : data.points) held.lowestRate = std::min(held.lowestRate, p.shearRate);
  held.lowestRate *= 1e-6;

  Solution best;
  for (const Start& start : Starts(data, request, held)) {
    Solution s = Solve(data, request, held, variables, start);
    if (s.converged && s.cost < best.cost) best = s;
  }
  if (!best.converged) {
    fit.error = source + ": the fit of the " + std::string(LawName(request.law)) +
                " law did not converge; the data may not follow it (try another law)";
    return fit;
  }
  const std::optional<std::vector<double>> covariance = Covariance(data, request, held, variables, best);
  if (!covariance) {
    fit.error = source + ": the data do not determine the " + std::string(LawName(request.law)) +
                " law's parameters (too few distinct shear rates or temperatures for them)";
    return fit;
  }
  fit.law = LawOf(request.law, request.shift, best.x.data(), held);
  const double lowest = LowestShiftedRate(data, fit.law) * std::pow(10.0, -kDecadesBelowData);
  if (fit.law.kind == LawKind::PowerLaw && fit.law.n < 1) fit.law.etaMax = Viscosity(fit.law, lowest, 1.0);
  if (fit.law.kind == LawKind::PowerLawPlateau) {
    // Within the data the plateau law is the power law: its viscosity there
    // does not depend on GammaCr, so moving it below the data changes no residual.
    fit.law.plateauGammaCr = std::min(lowest, held.lowestRate);
  }
  fit.iterations = best.iterations;
  fit.rmsRelativeError = RmsRelativeError(data, fit.law);
  fit.range = DataRange(data, fit.temperatures);
  fit.values = Values(fit.law, variables, *covariance);
  if (std::string problem = CheckMeltLaw(fit.law); !problem.empty()) {
    fit.error = source + ": the fitted law is not usable: " + problem;
  }
  return fit;
}

std::vector<std::string> FitComment(const FitResult& fit, std::string_view dataName) {
  std::vector<std::string> lines;
  const std::string shift =
      fit.law.shift.kind == ShiftKind::None ? "" : ", " + std::string(ShiftName(fit.law.shift.kind)) + " shift";
  lines.push_back(std::string(kFittedToComment) + std::string(dataName) + ": " + std::to_string(fit.points) +
                  " points" + (fit.range.temperatureMinC ? " at " + TemperatureList(fit.temperatures) : "") + ".");
  lines.push_back(std::string(LawName(fit.law.kind)) + " law" + shift +
                  (fit.law.shift.kind == ShiftKind::None ? "" : " about " + Celsius(fit.referenceC)) +
                  "; weighted least squares on ln(viscosity), every temperature weighing the same.");
  lines.push_back("Standard errors (linearised, scaled by the residual variance):");
  for (const FittedValue& v : fit.values) {
    std::string line = "  " + std::string(v.key) + " = " + Short(v.value);
    char error[64];
    if (v.standardError) {
      std::snprintf(error, sizeof error, " +- %.3g", *v.standardError);
      line += error;
    }
    if (!v.unit.empty()) line += " " + std::string(v.unit);
    if (!v.standardError) line += " (held, not fitted)";
    lines.push_back(line);
  }
  char rms[64];
  std::snprintf(rms, sizeof rms, "%.3g %%", 100 * fit.rmsRelativeError);
  lines.push_back("RMS relative error of the viscosity: " + std::string(rms) + ".");
  lines.push_back("Shear rates covered: " + FormatNumber(fit.range.shearRateMin) + " to " +
                  FormatNumber(fit.range.shearRateMax) +
                  " 1/s (the [fit] table below); a die far outside is warned "
                  "about.");
  return lines;
}

Material FittedMaterial(const FitResult& fit, std::string name) {
  Material material;
  material.name = std::move(name);
  material.law = fit.law;
  material.fit = fit.range;
  return material;
}

}  // namespace tarnivel
