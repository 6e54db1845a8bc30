/*
 * Finds the bolt moves of a flexible lip that even out the exit flow, by Gauss-Newton steps: the
 * flow deviations are made linear in the moves, SLSQP solves that bounded problem, and the die is
 * solved anew at the result. SetLip solves the die as set, then, if a measured error is given,
 * fits the moves that would explain it, and last seeks the settings from there. The fit and the
 * search share one loop and differ only in the base moves, offsets, travel, objective and
 * smoothing they hand it. MeasuredError prepares a thickness scan as errors per interval, and
 * SpreadOf sums up such a column.
 */
#include "optimise/LipSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlopt.hpp>
#include <stdexcept>
#include <utility>

#include "solver/DieBody.h"
#include "solver/Geometry.h"
#include "solver/PreciseSolver.h"

namespace tarnivel::optimise {

namespace {

// A move this close to a limit (um) is at it.
constexpr double kAtLimitUm = 1e-9;
// The moves stop changing (um).
constexpr double kStillUm = 1e-9;

std::string NumberText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

// The linear model of one step: r(a) = c + G a over the intervals.
struct LinearModel {
  // Borrowed from the derivatives in use, which must stay unchanged while the model is read.
  const std::vector<std::vector<double>>* G = nullptr;  // [interval][bolt]
  std::vector<double> c;                                // per interval
  double mu = 0.0;
  std::size_t bolts = 0;

  double Row(std::size_t i, const double* a) const {
    double value = c[i];
    for (std::size_t j = 0; j < bolts; ++j) value += (*G)[i][j] * a[j];
    return value;
  }
};

// mu sum (a_j+1 - a_j)^2, and its gradient added to `grad` when given.
double Smoothing(const LinearModel& m, const double* a, double* grad) {
  // Moves of 0, 10 and 10 um with mu = 0.01 give 0.01 * 100 = 1, and add -0.2 and +0.2 to the
  // first two gradient entries. The callers fill `grad` first, as this only adds to it.
  double sum = 0.0;
  for (std::size_t j = 0; j + 1 < m.bolts; ++j) {
    const double d = a[j + 1] - a[j];
    sum += d * d;
    if (grad != nullptr) {
      grad[j + 1] += 2.0 * m.mu * d;
      grad[j] -= 2.0 * m.mu * d;
    }
  }
  return m.mu * sum;
}

// The least-squares objective. Each interval adds r^2 to the value and 2 r G_ij to the gradient of
// bolt j.
double SumOfSquares(unsigned n, const double* a, double* grad, void* data) {
  const auto& m = *static_cast<const LinearModel*>(data);
  if (grad != nullptr) std::fill(grad, grad + n, 0.0);
  double sum = 0.0;
  for (std::size_t i = 0; i < m.c.size(); ++i) {
    const double r = m.Row(i, a);
    sum += r * r;
    if (grad != nullptr) {
      for (std::size_t j = 0; j < m.bolts; ++j) grad[j] += 2.0 * r * (*m.G)[i][j];
    }
  }
  return sum + Smoothing(m, a, grad);
}

// The epigraph of the largest |r|: variables (a, t), minimise t + smoothing.
double EpigraphTop(unsigned n, const double* x, double* grad, void* data) {
  const auto& m = *static_cast<const LinearModel*>(data);
  if (grad != nullptr) {
    std::fill(grad, grad + n, 0.0);
    // The variable t sits after the bolts; smoothing touches only the entries before it.
    grad[m.bolts] = 1.0;
  }
  return x[m.bolts] + Smoothing(m, x, grad);
}

// r_i - t <= 0 and -r_i - t <= 0 for every interval.
void EpigraphSides(unsigned count, double* result, unsigned n, const double* x, double* grad, void* data) {
  // Two smooth rows per interval stand in for |r_i| <= t, since an absolute value has a kink that
  // a gradient search handles badly. Interval i fills rows 2i and 2i + 1.
  const auto& m = *static_cast<const LinearModel*>(data);
  const std::size_t intervals = m.c.size();
  if (grad != nullptr) std::fill(grad, grad + static_cast<std::size_t>(count) * n, 0.0);
  for (std::size_t i = 0; i < intervals; ++i) {
    const double r = m.Row(i, x);
    result[2 * i] = r - x[m.bolts];
    result[2 * i + 1] = -r - x[m.bolts];
    if (grad != nullptr) {
      for (std::size_t j = 0; j < m.bolts; ++j) {
        grad[2 * i * n + j] = (*m.G)[i][j];
        grad[(2 * i + 1) * n + j] = -(*m.G)[i][j];
      }
      grad[2 * i * n + m.bolts] = -1.0;
      grad[(2 * i + 1) * n + m.bolts] = -1.0;
    }
  }
}

// The tolerances are tight because the problem is only the linear model, with no die to solve, and
// the count of evaluations bounds the effort. Other NLopt exceptions pass on to the caller.
void Minimise(nlopt::opt& opt, std::vector<double>& x) {
  opt.set_xtol_abs(1e-13);
  opt.set_ftol_rel(1e-15);
  opt.set_maxeval(5000);
  double value = 0.0;
  try {
    opt.optimize(x, value);
  } catch (const nlopt::roundoff_limited&) {
    // as close as the arithmetic allows: x holds the best point
  }
}

// The bounded linear problem's solution, from `start`, each move put within
// its travel (and on a limit when it is at one).
struct Travel {
  double minUm = 0.0;
  double maxUm = 0.0;
};

std::vector<double> BoundedStep(const LinearModel& m, Objective objective, const Travel& lip,
                                const std::vector<double>& start) {
  const auto n = static_cast<unsigned>(m.bolts);
  std::vector<double> x = start;
  if (objective == Objective::MaxDeviation) {
    // Starting t at the largest |r| of the start makes all the side constraints hold there.
    double top = 0.0;
    for (std::size_t i = 0; i < m.c.size(); ++i) top = std::max(top, std::fabs(m.Row(i, start.data())));
    x.push_back(top);
    nlopt::opt opt(nlopt::LD_SLSQP, n + 1);
    std::vector<double> lower(n + 1, lip.minUm);
    std::vector<double> upper(n + 1, lip.maxUm);
    // Entry n is t and not a bolt, so it takes its own bounds in place of the travel.
    lower[n] = 0.0;
    upper[n] = HUGE_VAL;
    opt.set_lower_bounds(lower);
    opt.set_upper_bounds(upper);
    // NLopt's data pointer is not const; the callbacks read the model through a const reference.
    opt.set_min_objective(EpigraphTop, const_cast<LinearModel*>(&m));
    opt.add_inequality_mconstraint(EpigraphSides, const_cast<LinearModel*>(&m),
                                   std::vector<double>(2 * m.c.size(), 1e-12));
    Minimise(opt, x);
    x.pop_back();
  } else {
    nlopt::opt opt(nlopt::LD_SLSQP, n);
    opt.set_lower_bounds(lip.minUm);
    opt.set_upper_bounds(lip.maxUm);
    opt.set_min_objective(SumOfSquares, const_cast<LinearModel*>(&m));
    Minimise(opt, x);
  }
  // Rounding can leave a move just beside a limit. Putting it exactly on the limit, as
  // 99.9999999995 on 100, lets SetLip find the bolts at their limits by plain equality.
  for (double& a : x) {
    a = std::clamp(a, lip.minUm, lip.maxUm);
    if (a - lip.minUm < kAtLimitUm) a = lip.minUm;
    if (lip.maxUm - a < kAtLimitUm) a = lip.maxUm;
  }
  return x;
}

struct Solved {
  std::optional<ModelState> state;
  std::string message;
};

// Gives either a converged state or the solver's message, so callers need only test `state`.
Solved SolvePrecise(const DieInput& input) {
  ModelState state;
  state.input = input;
  const PreciseOutcome outcome = RunPreciseSolver(state);
  if (!outcome.converged()) return {std::nullopt, outcome.message};
  return {std::move(state), {}};
}

// r = offset + q of a solved die.
std::vector<double> Residuals(const std::vector<double>& offset, const ModelState& state) {
  // The table's columns count intervals from 1 and the vectors from 0, hence the shift.
  std::vector<double> r(kIntervals);
  for (int i = 1; i <= kIntervals; ++i) r[i - 1] = offset[i - 1] + state.table.Q_DIFF2[i].v;
  return r;
}

std::string MovesText(const std::vector<double>& movesUm) {
  std::string text;
  for (double a : movesUm) text += (text.empty() ? "" : ", ") + NumberText(a);
  return text;
}

}  // namespace

// Builds a copy of the input whose body carries the moved lip. The moves count from the input's
// own setting and not from an earlier step, with one entry per bolt that BoltPositions returns.
// The lip's slot counts from 1 here.
DieInput WithLipMoves(const DieInput& input, const Lip& lip, const std::vector<double>& movesUm) {
  const double W = input.W.v;
  const LipInfluenceMatrix phi = LipInfluenceAt(lip, BoltPositions(lip, W), W);
  DieInput moved = input;
  const double rigid = (lip.slot == 1 ? input.H1 : input.H2).v;
  moved.dieBody = BodyWithLip(input.dieBody.get(), lip, phi, movesUm, W, rigid);
  return moved;
}

// The sum that the smoothing weighs, without its factor: moves of 0, 10 and 10 give 100. Writing j
// + 1 < size keeps an empty list from wrapping below zero.
double NeighbourDifferences(const std::vector<double>& movesUm) {
  double sum = 0.0;
  for (std::size_t j = 0; j + 1 < movesUm.size(); ++j) {
    const double d = movesUm[j + 1] - movesUm[j];
    sum += d * d;
  }
  return sum;
}

std::string LipRequestProblem(const LipRequest& request) {
  const double W = request.input.W.v;
  if (std::string p = CheckLipWidth(request.lip, W); !p.empty()) return p;
  if (BoltPositions(request.lip, W).empty()) return request.lip.fileName + ": no bolt lies on the die";
  if (request.objective != Objective::Uniformity && request.objective != Objective::MaxDeviation) {
    return "the lip's settings maximise uniformity or minimise max-deviation, not " +
           std::string(ObjectiveName(request.objective));
  }
  // The negated comparison refuses NaN, and the second test refuses infinity.
  if (!(request.smoothing >= 0.0) || !std::isfinite(request.smoothing)) {
    return "--smoothing must be a number not below 0, not " + NumberText(request.smoothing);
  }
  return {};
}

namespace {

// One Gauss-Newton run: the die with its lip at base + a, r(a) = offset +
// q(base + a) minimised over a within `travel`, from a = 0.
struct NewtonRun {
  // Both pointers are borrowed from SetLip, where the request and the matrix outlive the run.
  const LipRequest* request = nullptr;
  const LipInfluenceMatrix* phi = nullptr;
  std::vector<double> base;    // um
  std::vector<double> offset;  // %, per interval
  Travel travel;
  Objective objective = Objective::Uniformity;
  double smoothing = 0.0;
};

struct NewtonResult {
  std::string message;  // empty when it ran
  // Counted from the run's base, which is not included; left empty when the run failed.
  std::vector<double> movesUm;
  std::optional<ModelState> state;  // solved at base + moves
  int steps = 0;
  int solves = 0;
  // The largest difference, over the intervals, between the linear model's forecast and the die
  // solved at the last step.
  double disagreementPct = 0.0;
};

std::vector<double> Sum(const std::vector<double>& x, const std::vector<double>& y) {
  std::vector<double> s(x.size());
  for (std::size_t j = 0; j < x.size(); ++j) s[j] = x[j] + y[j];
  return s;
}

// The linear model at a: r(a') = r(a) + G (a' - a), as c + G a'.
LinearModel ModelAt(const NewtonRun& run, const ModelState& at, const LipDerivatives& G, const std::vector<double>& a) {
  // Moves the model's origin to zero moves so that it can be read at absolute a. With r = 3, G =
  // 0.5 and a = 4, c is 1, and a' = 6 gives 4, which is 3 + 0.5 * 2.
  LinearModel m{&G.byBolt, Residuals(run.offset, at), run.smoothing, a.size()};
  for (std::size_t i = 0; i < m.c.size(); ++i) {
    for (std::size_t j = 0; j < a.size(); ++j) m.c[i] -= G.byBolt[i][j] * a[j];
  }
  return m;
}

// From a solved die at base + 0 and its derivatives.
NewtonResult GaussNewton(const NewtonRun& run, ModelState current, LipDerivatives G) {
  // The state and the derivatives passed in must belong to the same die, the one at the base
  // moves. Both are copies that the loop replaces as it goes.
  const LipRequest& request = *run.request;
  NewtonResult out;
  std::vector<double> a(run.base.size(), 0.0);
  for (int step = 1; step <= kMaxLipSteps; ++step) {
    const LinearModel m = ModelAt(run, current, G, a);
    const std::vector<double> next = BoundedStep(m, run.objective, run.travel, a);
    // The travel limits hold for the step's moves alone; the base is added only to build the die.
    const std::vector<double> moves = Sum(run.base, next);
    Solved moved = SolvePrecise(WithLipMoves(request.input, request.lip, moves));
    ++out.solves;
    out.steps = step;
    if (!moved.state) {
      out.message = "the die with the bolt moves " + MovesText(moves) + " um did not solve: " + moved.message;
      return out;
    }
    const std::vector<double> r = Residuals(run.offset, *moved.state);
    double disagreement = 0.0;
    double change = 0.0;
    for (std::size_t i = 0; i < r.size(); ++i) {
      // Compares the forecast with the solved die. A small difference means the linear problem
      // just solved was as good as the true one, so its answer can stand.
      disagreement = std::max(disagreement, std::fabs(r[i] - m.Row(i, next.data())));
    }
    // Must be taken before a is overwritten on the way to the next step.
    for (std::size_t j = 0; j < a.size(); ++j) change = std::max(change, std::fabs(next[j] - a[j]));
    a = next;
    current = std::move(*moved.state);
    out.disagreementPct = disagreement;
    // Ends when the model agrees, the moves stand still or the steps run out. Leaving here spares
    // the derivatives that only a further step would use.
    if (disagreement < kLipAgreementPct || change < kStillUm || step == kMaxLipSteps) break;
    const std::optional<LipDerivatives> d = LipFlowDerivatives(current, request.lip.slot, *run.phi);
    if (!d) {
      out.message = "the exit flows' derivatives by bolt cannot be taken at the moves " + MovesText(moves) + " um";
      return out;
    }
    G = *d;
  }
  out.movesUm = a;
  out.state = std::move(current);
  return out;
}

// The moves b that the die's model needs to give the scan's error e: the
// die as measured, its r(b) = q(b) - e least (no smoothing, travel widened
// to the span of its limits either way: a lip found anywhere it can be).
NewtonResult DieAsMeasured(const NewtonRun& settings, const Column& errorPct, const LipSettings& at) {
  // Works on a copy of the settings, so the run that SetLip goes on to use keeps its own travel,
  // objective and smoothing.
  NewtonRun fit = settings;
  for (int i = 1; i <= kIntervals; ++i) fit.offset[i - 1] = -errorPct[i].v;
  // Travel from -100 to 300 um spans 400, so the fit may look from -400 to 400 um.
  const double span = settings.travel.maxUm - settings.travel.minUm;
  fit.travel = {-span, span};
  fit.objective = Objective::Uniformity;
  fit.smoothing = 0.0;
  // Starts from the die as set and its derivatives, which SetLip must have stored before the call.
  return GaussNewton(fit, at.before, at.interaction);
}

}  // namespace

LipSettings SetLip(const LipRequest& request) {
  LipSettings out;
  const Lip& lip = request.lip;
  const double W = request.input.W.v;
  out.boltXCm = BoltPositions(lip, W);
  const LipInfluenceMatrix phi = LipInfluenceAt(lip, out.boltXCm, W);
  const std::vector<double> zero(out.boltXCm.size(), 0.0);
  // Even the unmoved lip goes through WithLipMoves, so the states before and after come from
  // bodies built in the same way.
  Solved start = SolvePrecise(WithLipMoves(request.input, lip, zero));
  ++out.solves;
  if (!start.state) {
    out.message = "the die with its lip as set did not solve: " + start.message;
    return out;
  }
  out.before = *start.state;
  const std::optional<LipDerivatives> first = LipFlowDerivatives(out.before, lip.slot, phi);
  if (!first) {
    out.message = "the exit flows' derivatives by bolt cannot be taken at the die with its lip as set";
    return out;
  }
  out.interaction = *first;
  // For a die without a scan: no base moves and no offset, so the residuals are the model's own
  // deviations.
  NewtonRun run{&request,
                &phi,
                zero,
                std::vector<double>(kIntervals, 0.0),
                {lip.travelMinUm, lip.travelMaxUm},
                request.objective,
                request.smoothing};
  ModelState from = out.before;
  LipDerivatives G = out.interaction;
  if (request.measuredPct) {
    // Must run while the base and the offset are still zero, since the fit takes its base from
    // this run.
    NewtonResult measured = DieAsMeasured(run, *request.measuredPct, out);
    out.solves += measured.solves;
    if (!measured.message.empty()) {
      out.message = "the die as measured: " + measured.message;
      return out;
    }
    // From here on the moves sought are added to the moves that explain the scan.
    run.base = measured.movesUm;
    for (int i = 1; i <= kIntervals; ++i) {
      // What the fitted die leaves unexplained is carried as a fixed offset, so the residual at
      // zero moves equals the measured error. With 3 % measured and 2.5 % in the model, the offset
      // is 0.5 %.
      run.offset[i - 1] = (*request.measuredPct)[i].v - measured.state->table.Q_DIFF2[i].v;
    }
    from = *measured.state;
    // The base die has changed, so the derivatives taken at the die as set no longer belong to it.
    const std::optional<LipDerivatives> d = LipFlowDerivatives(from, lip.slot, phi);
    if (!d) {
      out.message = "the exit flows' derivatives by bolt cannot be taken at the die as measured";
      return out;
    }
    G = *d;
    out.asMeasuredUm = measured.movesUm;
    out.asMeasured = *measured.state;
  }
  NewtonResult set = GaussNewton(run, from, G);
  out.solves += set.solves;
  out.steps = set.steps;
  out.lastDisagreementPct = set.disagreementPct;
  if (!set.message.empty()) {
    out.message = set.message;
    return out;
  }
  out.movesUm = set.movesUm;
  // Exact comparison works because BoundedStep puts moves near a limit on the limit itself.
  for (double move : out.movesUm) out.atLimit.push_back(move == lip.travelMinUm || move == lip.travelMaxUm);
  out.after = std::move(*set.state);
  if (request.measuredPct) {
    out.measuredPct = request.measuredPct;
    Column predicted{};
    // The offset stays as the flow changes: an offset of 0.5 % and a modelled -0.4 % after the
    // moves predict 0.1 %.
    for (int i = 1; i <= kIntervals; ++i) predicted[i] = Real(run.offset[i - 1] + out.after.table.Q_DIFF2[i].v);
    out.predictedPct = predicted;
  }
  // Reached only when all the solves and derivatives succeeded; the earlier returns leave a
  // message instead.
  out.ok = true;
  return out;
}

MeasuredErrorResult MeasuredError(const ThicknessScan& scan, const std::string& source, double W,
                                  const std::optional<ScanRange>& range) {
  MeasuredErrorResult result;
  WidthProfile thickness;
  for (std::size_t p = 0; p < scan.xCm.size(); ++p) {
    // Stretches the scan's range over the die's width: with a range of 10 to 110 and W = 200 cm, a
    // reading at 60 lies at 100 cm.
    const double x = range ? (scan.xCm[p] - range->from) / (range->to - range->from) * W : scan.xCm[p];
    // Both edges of the die are allowed, and the negated test also refuses NaN.
    if (!(x >= 0.0 && x <= W)) {
      result.message =
          source + ": line " + std::to_string(scan.lines[p]) + ": x_cm = " + NumberText(scan.xCm[p]) +
          (range ? " lies outside --measured-range " + NumberText(range->from) + ":" + NumberText(range->to)
                 : " lies outside the die (0 to W = " + NumberText(W) + " cm)");
      return result;
    }
    thickness.x.push_back(x);
    thickness.value.push_back(scan.thicknessUm[p]);
  }
  // Each interval's mean: the linear pieces' trapezoids between the
  // interval's ends and the scan's points within it.
  Column mean{};
  double sum = 0.0;
  for (int i = 1; i <= kIntervals; ++i) {
    const double from = StationPosition(i, W);
    const double to = StationPosition(i + 1, W);
    std::vector<double> cuts{from};
    for (double x : thickness.x) {
      // Strict comparisons keep a scan point that lies on an interval's end from being entered
      // twice.
      if (x > from && x < to) cuts.push_back(x);
    }
    cuts.push_back(to);
    double area = 0.0;
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
      // The profile is linear between cuts, so each trapezoid is exact. Thicknesses of 10, 12 and
      // 10 um at 0, 1 and 2 cm give an area of 22 and a mean of 11 um.
      area += (thickness.At(cuts[k]) + thickness.At(cuts[k + 1])) / 2.0 * (cuts[k + 1] - cuts[k]);
    }
    mean[i] = Real(area / (to - from));
    sum += mean[i].v;
  }
  const double overall = sum / kIntervals;
  Column error{};
  // An interval of 51 um against an overall mean of 50 um has an error of 2 %. The errors add up
  // to zero but for rounding.
  for (int i = 1; i <= kIntervals; ++i) error[i] = Real((mean[i].v / overall - 1.0) * 100.0);
  result.errorPct = error;
  return result;
}

// Returns the full range and twice the standard deviation, dividing by the number of intervals and
// not by one less. Values of which half are 1 and half are -1 give 2 for both. Entry 0 of the
// column is not read.
Spread SpreadOf(const Column& values) {
  double low = values[1].v;
  double high = values[1].v;
  double sum = 0.0;
  for (int i = 1; i <= kIntervals; ++i) {
    low = std::min(low, values[i].v);
    high = std::max(high, values[i].v);
    sum += values[i].v;
  }
  const double mean = sum / kIntervals;
  double squares = 0.0;
  for (int i = 1; i <= kIntervals; ++i) squares += (values[i].v - mean) * (values[i].v - mean);
  return {high - low, 2.0 * std::sqrt(squares / kIntervals)};
}

}  // namespace tarnivel::optimise
