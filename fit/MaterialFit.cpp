#include "fit/MaterialFit.h"

#include <ceres/ceres.h>
#include <glog/logging.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <span>

#include "fit/DefaultDie.h"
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

// The values of the law held in the fit.
struct HeldValues {
  double referenceC = 0;
  double lowestRate = 0;  // 1/s: GammaCr of the plateau law
  double c2Lower = 1;     // K: the WLF shift's C2 keeps C2 + T - Tref positive at every temperature of the data
  std::vector<std::pair<MeltParameter, double>> fixed;  // the request's

  const double* Fixed(MeltParameter parameter) const {
    for (const auto& [p, value] : fixed) {
      if (p == parameter) return &value;
    }
    return nullptr;
  }
};

// Whether the fit holds `key`: by the law's table or by the request.
bool IsHeld(const MeltKey& key, const HeldValues& held) {
  return key.fit == FitAs::Held || held.Fixed(key.parameter) != nullptr;
}

// The entry of `key` among the tables of the law and its shift.
const MeltKey* KeyOf(LawKind law, ShiftKind shift, std::string_view key) {
  for (const std::span<const MeltKey> keys : {LawKeys(law), ShiftKeys(shift)}) {
    for (const MeltKey& k : keys) {
      if (k.key == key) return &k;
    }
  }
  return nullptr;
}

// The fitted parameters of `keys` (MeltParameters.h), in their order, with
// their bounds; C2's lower bound is held.c2Lower (K).
void AddVariables(std::vector<Variable>& variables, std::span<const MeltKey> keys, const HeldValues& held) {
  for (const MeltKey& k : keys) {
    if (IsHeld(k, held)) continue;
    Variable v{k, k.fit == FitAs::Logarithm};
    const double lower = k.parameter == MeltParameter::C2 ? held.c2Lower : k.fitLower;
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

// The value the fit holds a parameter it does not fit at.
double HeldValue(const MeltKey& key, const HeldValues& held) {
  if (const double* fixed = held.Fixed(key.parameter)) return *fixed;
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
      if (held.Fixed(key.parameter) != nullptr) {
        member = T(HeldValue(key, held));
        continue;
      }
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
// What every point's residual shares; it outlives the problem.
struct ResidualContext {
  LawKind law;
  ShiftKind shift;
  HeldValues held;
};

// A residual holds its point and a pointer to the shared rest, so that a
// million points cost a million small cost functions and nothing more; its
// derivatives are Jets of exactly the fitted numbers' count.
struct LogViscosityResidual {
  const ResidualContext* context;
  RheometerPoint point;
  double weight;

  template <typename T>
  bool operator()(const T* x, T* residual) const {
    using std::log;
    const BasicMeltLaw<T> fitted = LawOf(context->law, context->shift, x, context->held);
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

// The request's fixed parameters as the fit holds them, or the reason one is
// refused: a key the law and its shift do not have, one the fit sets by its
// own rule, one fixed twice, or a value the law cannot take.
std::string FixedProblem(const FitRequest& request, HeldValues& held, const std::vector<double>& temperatures) {
  for (const FixedParameter& f : request.fixed) {
    const MeltKey* key = KeyOf(request.law, request.shift, f.key);
    const std::string what = "--fix " + f.key + "=" + FormatNumber(f.value) + ": ";
    if (key == nullptr) {
      std::string keys;
      for (const std::span<const MeltKey> table : {LawKeys(request.law), ShiftKeys(request.shift)}) {
        for (const MeltKey& k : table) {
          if (k.parameter != MeltParameter::ReferenceC) keys += (keys.empty() ? "" : ", ") + std::string(k.key);
        }
      }
      std::string problem = what + "not a parameter of the " + std::string(LawName(request.law)) + " law";
      if (request.shift != ShiftKind::None) problem += " with the " + std::string(ShiftName(request.shift)) + " shift";
      problem += " (";
      problem += keys;
      problem += ")";
      return problem;
    }
    switch (key->parameter) {
      case MeltParameter::ReferenceC:
        return what + "the reference temperature is set by --reference-temperature";
      case MeltParameter::EtaMax:
      case MeltParameter::PlateauGammaCr:
        return what + "the fit sets " + f.key + " from the data's lowest shear rate";
      default:
        break;
    }
    if (held.Fixed(key->parameter) != nullptr) return what + f.key + " is fixed twice";
    if (!std::isfinite(f.value)) return what + "not a finite number";
    const bool positive = key->fit == FitAs::Logarithm || key->parameter == MeltParameter::PlateauGamma0;
    if (positive && !(f.value > 0)) return what + "must be positive";
    if (key->fit == FitAs::Itself && !(f.value >= key->fitLower && f.value <= key->fitUpper)) {
      return what + "must be within " + FormatNumber(key->fitLower) + " to " + FormatNumber(key->fitUpper);
    }
    if (key->parameter == MeltParameter::EtaInf && !(f.value >= 0)) return what + "must not be negative";
    if (key->parameter == MeltParameter::C2 && !temperatures.empty() && !(f.value > held.c2Lower - 1)) {
      return what + "C2 + T - reference_C must stay positive at every temperature of the data: C2 must exceed " +
             FormatNumber(held.c2Lower - 1) + " K";
    }
    held.fixed.emplace_back(key->parameter, f.value);
  }
  return {};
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
  // The starts hold a number for every parameter the law's table fits; those
  // the request fixes are left out.
  std::vector<bool> fitted;
  for (const std::span<const MeltKey> keys : {LawKeys(request.law), ShiftKeys(request.shift)}) {
    for (const MeltKey& k : keys) {
      if (k.fit != FitAs::Held) fitted.push_back(held.Fixed(k.parameter) == nullptr);
    }
  }
  for (Start& start : starts) {
    std::vector<double> x;
    for (std::size_t k = 0; k < start.x.size(); ++k) {
      if (fitted[k]) x.push_back(start.x[k]);
    }
    start.x = std::move(x);
  }
  return starts;
}

// A long fit's progress, told through the request's callback once the fit
// has run `progressAfterSeconds` and then at most once a second.
class FitProgress {
 public:
  explicit FitProgress(const FitRequest& request)
      : tell_(request.progress), after_(request.progressAfterSeconds), start_(Clock::now()) {}

  void Tell(const std::function<std::string()>& text) {
    if (!tell_) return;
    const Clock::time_point now = Clock::now();
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    if (elapsed < after_ || (told_ && std::chrono::duration<double>(now - last_).count() < 1)) return;
    told_ = true;
    last_ = now;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, " (%.0f s)", elapsed);
    tell_(text() + seconds);
  }

 private:
  using Clock = std::chrono::steady_clock;
  std::function<void(const std::string&)> tell_;
  double after_;
  Clock::time_point start_, last_;
  bool told_ = false;
};

class IterationProgress : public ceres::IterationCallback {
 public:
  IterationProgress(FitProgress& progress, std::size_t start, std::size_t starts, std::size_t points)
      : progress_(progress), start_(start), starts_(starts), points_(points) {}

  ceres::CallbackReturnType operator()(const ceres::IterationSummary& summary) override {
    progress_.Tell([&] {
      char cost[32];
      std::snprintf(cost, sizeof cost, "%.6g", summary.cost);
      return "fitting " + std::to_string(points_) + " points: start " + std::to_string(start_ + 1) + " of " +
             std::to_string(starts_) + ", iteration " + std::to_string(summary.iteration) + ", cost " + cost;
    });
    return ceres::SOLVER_CONTINUE;
  }

 private:
  FitProgress& progress_;
  std::size_t start_, starts_, points_;
};

struct Solution {
  std::vector<double> x;
  double cost = std::numeric_limits<double>::infinity();
  int iterations = 0;
  bool converged = false;
};

template <int N>
ceres::CostFunction* PointCost(const ResidualContext& context, const RheometerPoint& point, double weight) {
  return new ceres::AutoDiffCostFunction<LogViscosityResidual, 1, N>(new LogViscosityResidual{&context, point, weight});
}

// The cost of one point for `count` fitted numbers (at most kMaxFitted).
constexpr std::size_t kMaxFitted = 8;
ceres::CostFunction* PointCost(std::size_t count, const ResidualContext& context, const RheometerPoint& point,
                               double weight) {
  using Make = ceres::CostFunction* (*)(const ResidualContext&, const RheometerPoint&, double);
  static constexpr Make kMake[kMaxFitted] = {PointCost<1>, PointCost<2>, PointCost<3>, PointCost<4>,
                                             PointCost<5>, PointCost<6>, PointCost<7>, PointCost<8>};
  return kMake[count - 1](context, point, weight);
}

void AddResiduals(ceres::Problem& problem, const RheometerData& data, const ResidualContext& context,
                  const std::vector<Variable>& variables, std::vector<double>& x) {
  const std::vector<double> weights = PointWeights(data);
  for (std::size_t i = 0; i < data.points.size(); ++i) {
    problem.AddResidualBlock(PointCost(variables.size(), context, data.points[i], weights[i]), nullptr, x.data());
  }
  for (std::size_t k = 0; k < variables.size(); ++k) {
    problem.SetParameterLowerBound(x.data(), static_cast<int>(k), variables[k].lower);
    problem.SetParameterUpperBound(x.data(), static_cast<int>(k), variables[k].upper);
  }
}

Solution Solve(const RheometerData& data, const FitRequest& request, const HeldValues& held,
               const std::vector<Variable>& variables, const Start& start, IterationProgress& progress) {
  Solution solution;
  solution.x = start.x;
  for (std::size_t k = 0; k < variables.size(); ++k) {
    solution.x[k] = std::clamp(solution.x[k], variables[k].lower, variables[k].upper);
  }
  const ResidualContext context{request.law, request.shift, held};
  ceres::Problem problem;
  AddResiduals(problem, data, context, variables, solution.x);
  ceres::Solver::Options options;
  options.linear_solver_type = ceres::DENSE_QR;
  options.max_num_iterations = 500;
  options.function_tolerance = 1e-14;
  options.gradient_tolerance = 1e-14;
  options.parameter_tolerance = 1e-12;
  options.logging_type = ceres::SILENT;
  options.num_threads = 1;
  options.callbacks.push_back(&progress);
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
  const ResidualContext context{request.law, request.shift, held};
  ceres::Problem problem;
  AddResiduals(problem, data, context, variables, solution.x);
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
                                const std::vector<double>& covariance, const HeldValues& held) {
  std::vector<FittedValue> values;
  std::vector<MaterialParameter> parameters = LawParameters(law);
  for (const MaterialParameter& p : ShiftParameters(law.shift)) parameters.push_back(p);
  const std::size_t n = variables.size();
  for (const MaterialParameter& p : parameters) {
    FittedValue v{p.key, p.value, p.unit, std::nullopt};
    const MeltKey* key = KeyOf(law.kind, law.shift.kind, p.key);
    v.fixed = key != nullptr && held.Fixed(key->parameter) != nullptr;
    for (std::size_t k = 0; k < n; ++k) {
      if (variables[k].key.key != p.key) continue;
      const double error = std::sqrt(covariance[k * n + k]);
      v.standardError = variables[k].logarithm ? p.value * error : error;
    }
    values.push_back(v);
  }
  return values;
}

// The covariance and correlation of the fitted parameters themselves from
// the covariance c of the fitted numbers (a logarithm's row and column times
// the value), symmetric by construction.
void SetParameterCovariance(FitResult& fit, const std::vector<Variable>& variables, const std::vector<double>& c) {
  const std::size_t p = variables.size();
  std::vector<double> scale(p);
  for (std::size_t k = 0; k < p; ++k) {
    fit.fittedKeys.emplace_back(variables[k].key.key);
    scale[k] = variables[k].logarithm ? *LawMember(fit.law, variables[k].key.parameter) : 1;
  }
  fit.covariance.assign(p * p, 0);
  fit.correlation.assign(p * p, 0);
  for (std::size_t i = 0; i < p; ++i) {
    for (std::size_t j = 0; j < p; ++j) {
      const double cij = c[std::min(i, j) * p + std::max(i, j)];
      fit.covariance[i * p + j] = scale[i] * scale[j] * cij;
      const double denominator = std::sqrt(c[i * p + i] * c[j * p + j]);
      fit.correlation[i * p + j] = i == j ? 1 : denominator > 0 ? cij / denominator : 0;
    }
  }
}

constexpr double kLargeRelativeError = 0.5;  // a standard error above half its value
constexpr double kLargeCorrelation = 0.99;

// What data would determine the parameters of `keys` (one or two), as the
// end of a warning.
std::string Advice(const FitResult& fit, const std::vector<MeltParameter>& which, double lowestShiftedRate,
                   double highestShiftedRate) {
  auto has = [&](MeltParameter p) { return std::find(which.begin(), which.end(), p) != which.end(); };
  const MeltLaw& law = fit.law;
  const bool crossLike = law.kind == LawKind::Cross || law.kind == LawKind::CarreauYasuda;
  char inverse[32];
  std::snprintf(inverse, sizeof inverse, "%.3g", 1 / law.lambda);
  const std::string rate = "1/lambda = " + std::string(inverse) + " 1/s" +
                           (law.shift.kind == ShiftKind::None ? "" : " (at the reference temperature)");
  const std::string rates =
      FormatNumber(fit.range.shearRateMin) + " to " + FormatNumber(fit.range.shearRateMax) + " 1/s";
  // lambda * gamma above 0.1 at every point: the viscosity never levels off.
  if (crossLike && (has(MeltParameter::Eta0) || has(MeltParameter::Lambda)) && law.lambda * lowestShiftedRate > 0.1) {
    return "no points below " + FormatNumber(fit.range.shearRateMin) +
           " 1/s: the low-shear plateau eta0 and lambda are not determined; points below " + rate +
           ", where the viscosity levels off, would pin them";
  }
  if (has(MeltParameter::A)) {
    return "the bend from the plateau to the power law is not resolved: points around " + rate +
           " would pin a, or hold it (--fix a=2)";
  }
  if (crossLike && has(MeltParameter::N) && law.lambda * highestShiftedRate < 10) {
    return "no points above " + FormatNumber(fit.range.shearRateMax) +
           " 1/s: the shear-thinning index n is not determined; points well above " + rate + " would pin it";
  }
  const std::string temperatures = fit.temperatures.empty()
                                       ? std::string()
                                       : Celsius(fit.temperatures.front()) + " to " + Celsius(fit.temperatures.back());
  if (has(MeltParameter::C1) || has(MeltParameter::C2)) {
    return "over " + temperatures +
           " the WLF shift's C1 and C2 are not told apart: data over a wider range of temperatures would pin them, "
           "or hold C2 (--fix C2=51.6 with the reference temperature at the glass transition)";
  }
  if (has(MeltParameter::ActivationEnergy)) {
    return "the temperatures " + temperatures +
           " do not determine the activation energy: data at more temperatures, or further apart, would pin it";
  }
  return "the shear rates " + rates + " do not determine " + (which.size() == 1 ? "it" : "them") +
         ": data over a wider range of shear rates would";
}

std::vector<std::string> Warnings(const FitResult& fit, const std::vector<Variable>& variables,
                                  double lowestShiftedRate, double highestShiftedRate) {
  std::vector<std::string> warnings;
  const std::size_t p = variables.size();
  MeltLaw law = fit.law;
  for (std::size_t k = 0; k < p; ++k) {
    const double value = *LawMember(law, variables[k].key.parameter);
    const double error = std::sqrt(fit.covariance[k * p + k]);
    if (!(error > kLargeRelativeError * std::abs(value))) continue;
    char text[96];
    std::snprintf(text, sizeof text, "%s = %s +- %.3g", std::string(variables[k].key.key).c_str(), Short(value).c_str(),
                  error);
    const std::string unit = variables[k].key.unit.empty() ? "" : " " + std::string(variables[k].key.unit);
    warnings.push_back(text + unit + ": the standard error exceeds half the value; " +
                       Advice(fit, {variables[k].key.parameter}, lowestShiftedRate, highestShiftedRate));
  }
  for (std::size_t i = 0; i < p; ++i) {
    for (std::size_t j = i + 1; j < p; ++j) {
      const double r = fit.correlation[i * p + j];
      if (!(std::abs(r) > kLargeCorrelation)) continue;
      char text[32];
      std::snprintf(text, sizeof text, "%.4f", r);
      warnings.push_back(
          std::string(variables[i].key.key) + " and " + std::string(variables[j].key.key) + " correlate (r = " + text +
          "): " +
          Advice(fit, {variables[i].key.parameter, variables[j].key.parameter}, lowestShiftedRate, highestShiftedRate));
    }
  }
  return warnings;
}

// The highest shear rate of the data at the reference temperature (shifted).
double HighestShiftedRate(const RheometerData& data, const MeltLaw& law) {
  double highest = 0;
  for (const RheometerPoint& p : data.points) {
    highest = std::max(highest, ShiftFactor(law.shift, p.temperatureC) * p.shearRate);
  }
  return highest;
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
  if (std::string problem = FixedProblem(request, held, fit.temperatures); !problem.empty()) {
    fit.error = source + ": " + problem;
    fit.dataRefused = true;
    return fit;
  }
  std::vector<Variable> variables;
  AddVariables(variables, LawKeys(request.law), held);
  AddVariables(variables, ShiftKeys(request.shift), held);
  if (variables.empty()) {
    fit.error = source + ": every parameter is fixed (--fix): nothing is left to fit";
    fit.dataRefused = true;
    return fit;
  }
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
  FitProgress progress(request);
  const std::vector<Start> starts = Starts(data, request, held);
  for (std::size_t k = 0; k < starts.size(); ++k) {
    IterationProgress told(progress, k, starts.size(), data.points.size());
    Solution s = Solve(data, request, held, variables, starts[k], told);
    if (s.converged && s.cost < best.cost) best = s;
  }
  if (!best.converged) {
    fit.error = source + ": the fit of the " + std::string(LawName(request.law)) +
                " law did not converge; the data may not follow it (try another law)";
    return fit;
  }
  progress.Tell([&] { return "the standard errors of " + std::to_string(data.points.size()) + " points"; });
  const std::optional<std::vector<double>> covariance = Covariance(data, request, held, variables, best);
  if (!covariance) {
    fit.error = source + ": the data do not determine the " + std::string(LawName(request.law)) +
                " law's parameters (too few distinct shear rates or temperatures for them)";
    return fit;
  }
  fit.law = LawOf(request.law, request.shift, best.x.data(), held);
  const double lowest = LowestShiftedRate(data, fit.law) * std::pow(10.0, -kDecadesBelowData);
  if (fit.law.kind == LawKind::PowerLaw && fit.law.n < 1) fit.law.etaMax = Viscosity(fit.law, lowest, 1.0);
  const double lowestShifted = LowestShiftedRate(data, fit.law);
  if (fit.law.kind == LawKind::PowerLawPlateau) {
    // Within the data the plateau law is the power law: its viscosity there
    // does not depend on GammaCr as long as GammaCr is not above the data, so
    // the plateau begins where the data end, at their lowest shear rate at the
    // reference temperature, and holds no viscosity above the highest the
    // data show.  (Far below the data the die's cavities meet a plateau
    // viscosity decades above the measured ones, which the shooting mode
    // cannot march through.)
    fit.law.plateauGammaCr = lowestShifted;
  }
  fit.iterations = best.iterations;
  fit.rmsRelativeError = RmsRelativeError(data, fit.law);
  fit.range = DataRange(data, fit.temperatures);
  fit.values = Values(fit.law, variables, *covariance, held);
  SetParameterCovariance(fit, variables, *covariance);
  if (std::string problem = CheckMeltLaw(fit.law); !problem.empty()) {
    fit.error = source + ": the fitted law is not usable: " + problem;
    return fit;
  }
  fit.warnings = Warnings(fit, variables, lowestShifted, HighestShiftedRate(data, fit.law));
  for (std::string& problem : DefaultDieProblems(fit.law)) fit.warnings.push_back(std::move(problem));
  return fit;
}

std::vector<std::string> FitComment(const FitResult& fit, std::string_view dataName,
                                    const std::vector<std::string>& notes) {
  std::vector<std::string> lines;
  const std::string shift =
      fit.law.shift.kind == ShiftKind::None ? "" : ", " + std::string(ShiftName(fit.law.shift.kind)) + " shift";
  lines.push_back(std::string(kFittedToComment) + std::string(dataName) + ": " + std::to_string(fit.points) +
                  " points" + (fit.range.temperatureMinC ? " at " + TemperatureList(fit.temperatures) : "") + ".");
  lines.insert(lines.end(), notes.begin(), notes.end());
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
    if (!v.standardError) line += v.fixed ? " (fixed, not fitted)" : " (held, not fitted)";
    lines.push_back(line);
  }
  char rms[64];
  std::snprintf(rms, sizeof rms, "%.3g %%", 100 * fit.rmsRelativeError);
  lines.push_back("RMS relative error of the viscosity: " + std::string(rms) + ".");
  lines.push_back("Shear rates covered: " + FormatNumber(fit.range.shearRateMin) + " to " +
                  FormatNumber(fit.range.shearRateMax) +
                  " 1/s (the [fit] table below); a die far outside is warned "
                  "about.");
  for (const std::string& warning : fit.warnings) lines.push_back("Warning: " + warning + ".");
  return lines;
}

Material FittedMaterial(const FitResult& fit, std::string name) {
  Material material;
  material.name = std::move(name);
  material.law = fit.law;
  material.fit = fit.range;
  if (!fit.fittedKeys.empty()) material.fitCovariance = FitCovariance{fit.fittedKeys, fit.covariance, fit.correlation};
  return material;
}

}  // namespace tarnivel
