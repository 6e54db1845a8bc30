#include "optimise/Optimiser.h"

#include <nlopt.hpp>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>

#include "report/DataFile.h"
#include "report/Report.h"
#include "solver/NumberText.h"
#include "study/CaseThermal.h"
#include "study/CsvText.h"
#include "study/StudyPlan.h"
#include "study/WorkerPool.h"

// Why these methods (all from NLopt, all derivative-free: a solve gives no
// gradient, and a finite-difference one would straddle the kinks):
//
// Global stage: DIRECT-L, in Gablonsky's original implementation
// (GN_ORIG_DIRECT_L).  It divides the box into ever smaller boxes and needs
// no smoothness, only that the objective does not change without limit; it is
// deterministic, so a run can be repeated exactly; and this implementation
// takes "hidden constraints": a point whose objective is HUGE_VAL counts as
// infeasible and its box is not chosen for its value.  That is exactly what a
// die that does not converge, faults or exceeds the pressure limit is.  DIRECT
// finds the basin of the best die quickly in a few dimensions but closes in on
// it slowly, hence the local polish.
//
// Local polish, by objective:
//   uniformity, no pressure limit: BOBYQA on (1 - U)^2.  1 - U is the RMS of
//     the exit-flow deviations over their mean, a norm, which near an even die
//     is shaped like a cone; its square is a sum of squares, smooth, and suits
//     BOBYQA's quadratic model, which then converges in few evaluations.
//   uniformity with --max-pressure: COBYLA, the one local derivative-free
//     method in NLopt that takes a nonlinear inequality constraint; the limit
//     usually binds, and COBYLA walks along it.
//   max-deviation: first the uniformity's polish as above, then Subplex
//     (LN_SBPLX) on max |Q_DIFF2| itself.  max |Q_DIFF2| is a maximum of many
//     functions, with a kink wherever the largest one changes, so a method
//     that builds a smooth model of it stalls on the kinks, and so does a
//     comparison-only method in a kinked valley: from the global stage's
//     points Subplex alone stopped at 0.0038 % on the default die, where the
//     uniformity's optimum has 0.00007 %.  A die with an even exit flow has
//     both measures small, so the smooth uniformity leads into the valley,
//     and Subplex, which compares values only (Nelder-Mead on subspaces),
//     then settles the largest deviation itself.  Infeasible points get a
//     value above every feasible one, which a comparison-only method simply
//     avoids.
//
// Over an operating window (the die solved at every point of it):
//   worst-uniformity: the smallest U of the points is a minimum of smooth
//     functions, with a kink wherever the worst point changes - and at the
//     optimum of a max-min two or more points are usually worst together, so
//     the kink is exactly where the answer lies.  A method that models the
//     objective itself as smooth (BOBYQA) stalls there.  The polish therefore
//     solves the epigraph form: minimise t over (x, t) subject to
//     1 - U_i(x) <= t for every point i (and P1_i(x) <= the limit), which
//     has a smooth objective and smooth constraints, the kink becoming the
//     corner where constraints meet.  COBYLA takes it directly (it builds
//     linear models of each constraint, and needs no gradients, which a solve
//     does not give).  t is scaled by the start's 1 - U so that its steps are
//     like those of the box coordinates.  COBYLA's t is only a search device:
//     every die it tries is judged on its exact worst U, and the best is kept.
//   mean-uniformity: the weighted mean of smooth functions is smooth; its
//     polish is the uniformity's (BOBYQA on its square, COBYLA under a limit).
//   A pressure limit is one constraint per point, each smooth, not one on the
//   highest pressure, which has a kink where the highest point changes.
// Each first polish starts from one of the best few distinct points of the
// global stage, so that a second valley is not missed; a second one restarts
// from the most even die of them all, and for max-deviation a third, on the
// largest deviation itself, from the point where it is smallest.

namespace tarnivel::optimise {

double Evaluation::largestDeviationPct() const { return std::max(std::fabs(qDiff2Min), std::fabs(qDiff2Max)); }

double Evaluation::highestPressureMPa() const {
  if (pointPressureMPa.empty()) return entrancePressureMPa;
  return *std::max_element(pointPressureMPa.begin(), pointPressureMPa.end());
}

bool IsWindowObjective(Objective objective) {
  return objective == Objective::WorstUniformity || objective == Objective::MeanUniformity;
}

namespace {

constexpr std::pair<Objective, std::string_view> kObjectiveNames[] = {
    {Objective::Uniformity, "uniformity"},
    {Objective::MaxDeviation, "max-deviation"},
    {Objective::WorstUniformity, "worst-uniformity"},
    {Objective::MeanUniformity, "mean-uniformity"},
};

}  // namespace

std::string_view ObjectiveName(Objective objective) {
  for (const auto& [o, name] : kObjectiveNames) {
    if (o == objective) return name;
  }
  return "uniformity";
}

std::optional<Objective> ParseObjective(std::string_view name) {
  for (const auto& [o, text] : kObjectiveNames) {
    if (text == name) return o;
  }
  return std::nullopt;
}

Objective DefaultObjective(bool overWindow) { return overWindow ? Objective::WorstUniformity : Objective::Uniformity; }

bool IsSearchableRange(double from, double to) { return from < to && std::isfinite(to - from); }

std::string StartOutsideBounds(const std::string& startText, const VariedParameter& varied) {
  const double start = TextToFloat(startText, '.');
  if (!(start < varied.from || start > varied.to)) return "";
  return ColumnNameOf(varied.parameter) + ": the starting value " + startText + " is outside " +
         FormatNumber(varied.from) + ":" + FormatNumber(varied.to);
}

std::string_view StageName(Stage stage) {
  switch (stage) {
    case Stage::Start:
      return "start";
    case Stage::Global:
      return "global";
    case Stage::Local:
      return "local";
    case Stage::Rounding:
      return "rounding";
    case Stage::Report:
      return "report-digits";
  }
  return "local";
}

namespace {

constexpr int kPolishStarts = 3;
constexpr double kPolishSeparation = 0.1;    // in box widths: two polish starts at least this far apart
constexpr double kPolishInitialStep = 0.05;  // in box widths
constexpr double kRestartInitialStep = 0.01;
constexpr double kGlobalShare = 0.4;      // of the evaluations left after the start
constexpr double kFirstRoundShare = 0.5;  // of the evaluations left after the global stage
constexpr int kRoundingReserve = 6;       // evaluations kept back for the optimum's texts

// 1 - U of the objective's U: the worst point's (or the single die's), or
// the window's weighted mean.
double NonUniformity(const Evaluation& e, Objective objective) {
  return 1.0 - (objective == Objective::MeanUniformity ? e.meanUniformity : e.uniformity);
}

std::string ShortestText(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

double ReadText(const std::string& text) { return TextToFloat(text, '.'); }

// One point of the search in box coordinates u (0 at FROM, 1 at TO).
struct Candidate {
  std::vector<double> x;  // parameter values
  Point point;
};

// The one place that evaluates: it numbers the points, counts the budget
// and hands each point to the caller, one at a time.
class Recorder {
 public:
  Recorder(const FieldTexts& base, const std::vector<VariedParameter>& varied, const Settings& settings,
           const Evaluator& evaluate, const Callbacks& callbacks)
      : base_(base), varied_(varied), settings_(settings), evaluate_(evaluate), callbacks_(callbacks) {}

  bool stopRequested() const { return settings_.stop != nullptr && settings_.stop->load(); }
  int evaluations() const {
    std::lock_guard lock(mutex_);
    return count_;
  }
  int infeasible() const {
    std::lock_guard lock(mutex_);
    return infeasible_;
  }

  Candidate AtTexts(const std::vector<std::string>& texts, Stage stage) {
    Candidate c;
    for (const std::string& t : texts) c.x.push_back(ReadText(t));
    c.point.stage = stage;
    c.point.texts = texts;
    FieldTexts all = base_;
    for (std::size_t k = 0; k < varied_.size(); ++k) SetColumnText(all, varied_[k].parameter, texts[k]);
    c.point.evaluation = SafeEvaluate(all);
    Judge(c.point);
    std::lock_guard lock(mutex_);
    c.point.number = ++count_;
    if (!c.point.feasible) ++infeasible_;
    if (callbacks_.onEvaluation) callbacks_.onEvaluation(c.point);
    return c;
  }

  Candidate AtBoxPoint(const double* u, Stage stage) {
    std::vector<std::string> texts;
    for (std::size_t k = 0; k < varied_.size(); ++k) {
      const VariedParameter& v = varied_[k];
      const double x = std::clamp(v.from + (v.to - v.from) * u[k], v.from, v.to);
      texts.push_back(ShortestText(x));
    }
    return AtTexts(texts, stage);
  }

 private:
  Evaluation SafeEvaluate(const FieldTexts& texts) const {
    try {
      return evaluate_(texts);
    } catch (const std::exception& e) {
      // An evaluator that throws breaks its promise; the die counts as one
      // that faults.
      Evaluation failed;
      failed.outcome = Outcome::FloatingPointFault;
      failed.message = e.what();
      return failed;
    }
  }

  void Judge(Point& p) const {
    const Evaluation& e = p.evaluation;
    if (!e.solved()) return;
    p.objective = settings_.objective == Objective::MaxDeviation ? e.largestDeviationPct()
                                                                 : NonUniformity(e, settings_.objective);
    p.feasible = std::isfinite(p.objective) &&
                 (!settings_.maxPressureMPa || e.highestPressureMPa() <= *settings_.maxPressureMPa);
  }

  const FieldTexts& base_;
  const std::vector<VariedParameter>& varied_;
  const Settings& settings_;
  const Evaluator& evaluate_;
  const Callbacks& callbacks_;
  mutable std::mutex mutex_;
  int count_ = 0;
  int infeasible_ = 0;
};

// The feasible points of one stage in the order they were evaluated: stages
// can run side by side and still give the same answer.
struct Lane {
  std::vector<Candidate> feasible;

  void Add(const Candidate& c) {
    if (c.point.feasible) feasible.push_back(c);
  }
};

// NLopt calls back through a plain function with a data pointer.
struct StageRun {
  Recorder* recorder;
  Lane* lane;
  Stage stage;
  int budget;
  int used = 0;
  std::function<double(const Candidate&)> value;  // what NLopt minimises
  std::optional<Candidate> last;                  // for the constraint, which NLopt asks for after the objective
  std::vector<double> lastBox;                    // the box coordinates of `last` (epigraph form only)
};

double StageValue(const std::vector<double>& u, std::vector<double>&, void* data) {
  StageRun& run = *static_cast<StageRun*>(data);
  if (run.used >= run.budget || run.recorder->stopRequested()) throw nlopt::forced_stop();
  ++run.used;
  run.last = run.recorder->AtBoxPoint(u.data(), run.stage);
  run.lane->Add(*run.last);
  return run.value(*run.last);
}

// The pressure limit as NLopt's inequality constraint, <= 0 when met; the
// point is the one NLopt has just evaluated the objective at.
struct PressureConstraint {
  StageRun* run;
  double limitMPa;
};

double PressureExcess(const std::vector<double>& u, std::vector<double>&, void* data) {
  const PressureConstraint& c = *static_cast<PressureConstraint*>(data);
  const std::optional<Candidate>& last = c.run->last;
  if (!last || last->x.size() != u.size()) return 1.0;
  const Evaluation& e = last->point.evaluation;
  return e.solved() ? (e.entrancePressureMPa - c.limitMPa) / c.limitMPa : 1.0;
}

// The constraints of a polish over a window, all from the die NLopt has just
// evaluated, each <= 0 when met: with `epigraph`, (1 - U_i) / scale - t for
// every point (t the last variable, in units of `scale`), then, under a limit,
// (P1_i - limit) / limit for every point.  A die that did not solve violates
// them all.
struct WindowConstraints {
  StageRun* run;
  bool epigraph;
  double scale;
  std::optional<double> limitMPa;
};

void WindowExcess(unsigned m, double* result, unsigned n, const double* v, double*, void* data) {
  const WindowConstraints& c = *static_cast<WindowConstraints*>(data);
  const std::optional<Candidate>& last = c.run->last;
  const Evaluation* e = last ? &last->point.evaluation : nullptr;
  const std::size_t points = e ? e->pointUniformity.size() : 0;
  unsigned k = 0;
  if (c.epigraph) {
    const double t = v[n - 1];
    for (std::size_t i = 0; i < points && k < m; ++i) result[k++] = (1.0 - e->pointUniformity[i]) / c.scale - t;
  }
  if (c.limitMPa) {
    for (std::size_t i = 0; i < points && k < m; ++i)
      result[k++] = (e->pointPressureMPa[i] - *c.limitMPa) / *c.limitMPa;
  }
  const bool solved = e != nullptr && e->solved() && k == m;
  for (k = solved ? m : 0; k < m; ++k) result[k] = 1.0;
}

// The epigraph form's objective: t, the last variable; the die is that of
// the box coordinates before it, evaluated once per distinct point (COBYLA
// moves t alone on its first steps).
double EpigraphValue(const std::vector<double>& v, std::vector<double>&, void* data) {
  StageRun& run = *static_cast<StageRun*>(data);
  const std::size_t n = v.size() - 1;
  const bool same = run.last && std::equal(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n), run.lastBox.begin(),
                                           run.lastBox.end());
  if (!same) {
    if (run.used >= run.budget || run.recorder->stopRequested()) throw nlopt::forced_stop();
    ++run.used;
    run.lastBox.assign(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n));
    run.last = run.recorder->AtBoxPoint(v.data(), run.stage);
    run.lane->Add(*run.last);
  }
  return v[n];
}

void RunNlopt(nlopt::opt& opt, std::vector<double> u) {
  double value = 0;
  try {
    opt.optimize(u, value);
  } catch (const nlopt::forced_stop&) {
    // budget spent or stopped from outside: the lane holds what was found
  } catch (const nlopt::roundoff_limited&) {
    // the method cannot improve further: the lane holds what was found
  } catch (const std::runtime_error&) {
    // NLopt gave up (e.g. a degenerate model): as above
  }
}

class Search {
 public:
  Search(const std::vector<VariedParameter>& varied, const Settings& settings, Recorder& recorder)
      : varied_(varied), settings_(settings), recorder_(recorder), n_(static_cast<unsigned>(varied.size())) {}

  // DIRECT with `budget` evaluations; up to `searchBudget` when it finds no feasible die.
  void Global(Lane& lane, int budget, int searchBudget) {
    StageRun run{&recorder_, &lane, Stage::Global, budget, 0, {}, {}, {}};
    run.value = [](const Candidate& c) { return c.point.feasible ? c.point.objective : HUGE_VAL; };
    nlopt::opt opt(nlopt::GN_ORIG_DIRECT_L, n_);
    opt.set_lower_bounds(0.0);
    opt.set_upper_bounds(1.0);
    opt.set_min_objective(StageValue, &run);
    opt.set_maxeval(budget + 1);  // our own count stops it; NLopt's must not stop it first
    RunNlopt(opt, std::vector<double>(n_, 0.5));
    // DIRECT gives up when its first divisions hold no feasible die; the rest
    // of the search budget then spreads points evenly over the box until one is.
    for (int k = 1; lane.feasible.empty() && run.used < searchBudget && !recorder_.stopRequested(); ++k) {
      ++run.used;
      lane.Add(recorder_.AtBoxPoint(HaltonPoint(k).data(), Stage::Global));
    }
  }

  // Point k of the Halton sequence in the box: deterministic, and evenly
  // spread however many points are taken.
  std::vector<double> HaltonPoint(int k) const {
    static constexpr int kPrimes[] = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47, 53, 59, 61, 67, 71, 73};
    std::vector<double> u(n_);
    for (unsigned d = 0; d < n_; ++d) {
      const int base = kPrimes[d % std::size(kPrimes)];
      double f = 1.0;
      for (int i = k; i > 0; i /= base) {
        f /= base;
        u[d] += f * (i % base);
      }
    }
    return u;
  }

  // A local search from `from` that minimises `measure`; the lane keeps
  // every feasible point it meets, judged on the run's objective.
  void Polish(Lane& lane, const Candidate& from, int budget, double initialStep, Objective measure) {
    if (measure == Objective::WorstUniformity) {
      PolishWorst(lane, from, budget, initialStep);
      return;
    }
    StageRun run{&recorder_, &lane, Stage::Local, budget, 0, {}, {}, {}};
    lane.Add(from);
    const bool limited = settings_.maxPressureMPa.has_value();
    nlopt::algorithm method = nlopt::LN_SBPLX;
    const bool window = measure == Objective::MeanUniformity;
    if (measure == Objective::Uniformity || window) {
      const auto nonUniformity = [measure](const Candidate& c) { return NonUniformity(c.point.evaluation, measure); };
      // Infeasible points stand above every feasible one the polish can meet.
      const double wall = 10.0 * (std::fabs(nonUniformity(from)) + 1.0);
      if (limited) {
        method = nlopt::LN_COBYLA;
        run.value = [=](const Candidate& c) { return c.point.evaluation.solved() ? nonUniformity(c) : wall; };
      } else {
        method = nlopt::LN_BOBYQA;
        run.value = [=](const Candidate& c) {
          return c.point.evaluation.solved() ? nonUniformity(c) * nonUniformity(c) : wall * wall;
        };
      }
    } else {
      const double wall = 10.0 * (std::fabs(from.point.evaluation.largestDeviationPct()) + 1.0);
      run.value = [wall](const Candidate& c) {
        return c.point.feasible ? c.point.evaluation.largestDeviationPct() : wall;
      };
    }
    nlopt::opt opt(method, n_);
    opt.set_lower_bounds(0.0);
    opt.set_upper_bounds(1.0);
    opt.set_min_objective(StageValue, &run);
    PressureConstraint constraint{&run, limited ? *settings_.maxPressureMPa : 0.0};
    WindowConstraints perPoint{&run, false, 1.0, settings_.maxPressureMPa};
    const std::size_t points = from.point.evaluation.pointUniformity.size();
    if (method == nlopt::LN_COBYLA && window) {
      opt.add_inequality_mconstraint(WindowExcess, &perPoint, std::vector<double>(points, 0.0));
    } else if (method == nlopt::LN_COBYLA) {
      opt.add_inequality_constraint(PressureExcess, &constraint, 0.0);
    }
    opt.set_xtol_abs(settings_.resolution);
    opt.set_maxeval(budget + 1);
    opt.set_initial_step(initialStep);
    RunNlopt(opt, ToBox(from.x));
  }

  // The worst-uniformity polish in epigraph form (see the top of the file):
  // variables u (the box coordinates) and t, the bound on every point's
  // 1 - U in units of the start's worst 1 - U.
  void PolishWorst(Lane& lane, const Candidate& from, int budget, double initialStep) {
    StageRun run{&recorder_, &lane, Stage::Local, budget, 0, {}, {}, {}};
    lane.Add(from);
    run.last = from;
    run.lastBox = ToBox(from.x);
    const Evaluation& e = from.point.evaluation;
    const std::size_t points = e.pointUniformity.size();
    const double scale = std::max(1.0 - e.uniformity, std::numeric_limits<double>::min());
    WindowConstraints constraints{&run, true, scale, settings_.maxPressureMPa};
    nlopt::opt opt(nlopt::LN_COBYLA, n_ + 1);
    std::vector<double> lower(n_ + 1, 0.0);
    std::vector<double> upper(n_ + 1, 1.0);
    upper[n_] = 1.0 / scale;  // t <= 1: no die is less even than that
    opt.set_lower_bounds(lower);
    opt.set_upper_bounds(upper);
    opt.set_min_objective(EpigraphValue, &run);
    opt.add_inequality_mconstraint(WindowExcess, &constraints,
                                   std::vector<double>(settings_.maxPressureMPa ? 2 * points : points, 0.0));
    opt.set_xtol_abs(settings_.resolution);
    opt.set_maxeval(4 * budget + 8);  // steps in t alone cost no evaluation; our own count stops it
    opt.set_initial_step(initialStep);
    std::vector<double> v = run.lastBox;
    v.push_back(1.0);  // t at the start's worst 1 - U: on the boundary, feasible
    RunNlopt(opt, v);
  }

  // The uniformity the polish works on: the window's objective itself, or
  // the single die's U.
  Objective UniformityMeasure() const {
    return IsWindowObjective(settings_.objective) ? settings_.objective : Objective::Uniformity;
  }

  std::vector<double> ToBox(const std::vector<double>& x) const {
    std::vector<double> u(n_);
    for (unsigned k = 0; k < n_; ++k) {
      u[k] = std::clamp((x[k] - varied_[k].from) / (varied_[k].to - varied_[k].from), 0.0, 1.0);
    }
    return u;
  }

  double BoxDistance(const std::vector<double>& a, const std::vector<double>& b) const {
    const std::vector<double> ua = ToBox(a);
    const std::vector<double> ub = ToBox(b);
    double largest = 0;
    for (unsigned k = 0; k < n_; ++k) largest = std::max(largest, std::fabs(ua[k] - ub[k]));
    return largest;
  }

  // The best feasible points, each at least kPolishSeparation from those before it.
  std::vector<Candidate> PolishStarts(std::vector<Candidate> feasible) const {
    std::stable_sort(feasible.begin(), feasible.end(),
                     [](const Candidate& a, const Candidate& b) { return a.point.objective < b.point.objective; });
    std::vector<Candidate> starts;
    for (const Candidate& c : feasible) {
      if (static_cast<int>(starts.size()) == kPolishStarts) break;
      bool distinct = true;
      for (const Candidate& s : starts) distinct = distinct && BoxDistance(s.x, c.x) >= kPolishSeparation;
      if (distinct) starts.push_back(c);
    }
    return starts;
  }

  // Polishes from every start, `threads` at a time; lane k belongs to start k.
  std::vector<Lane> PolishAll(const std::vector<Candidate>& starts, int budget) {
    std::vector<Lane> lanes(starts.size());
    if (starts.empty()) return lanes;
    const int each = budget / static_cast<int>(starts.size());
    // The first polish is on the uniformity, whatever the objective (see the top of the file).
    auto polish = [&](std::size_t k) { Polish(lanes[k], starts[k], each, kPolishInitialStep, UniformityMeasure()); };
    ForEachIndex(starts.size(), settings_.threads, polish);
    return lanes;
  }

 private:
  const std::vector<VariedParameter>& varied_;
  const Settings& settings_;
  Recorder& recorder_;
  unsigned n_;
};

std::vector<std::string> TextsOf(const FieldTexts& texts, const std::vector<VariedParameter>& varied) {
  std::vector<std::string> out;
  for (const VariedParameter& v : varied) out.push_back(ColumnText(texts, v.parameter));
  return out;
}

// The best point's texts with `extraDigits` digits beyond its resolution;
// nothing when they leave the box.
std::optional<std::vector<std::string>> RoundedTexts(const Candidate& best, const std::vector<VariedParameter>& varied,
                                                     const std::vector<double>& resolution, int extraDigits) {
  std::vector<std::string> texts;
  for (std::size_t k = 0; k < varied.size(); ++k) {
    const std::string text = ResolvedText(best.x[k], resolution[k] * std::pow(10.0, -extraDigits));
    const double value = ReadText(text);
    if (value < varied[k].from || value > varied[k].to) return std::nullopt;
    texts.push_back(text);
  }
  return texts;
}

// The optimum at texts with the resolved digits: the fewest digits whose
// point is feasible; the best point's own texts, which are feasible, at the end.
Candidate SettleTexts(const Candidate& best, const std::vector<VariedParameter>& varied,
                      const std::vector<double>& resolution, Recorder& recorder) {
  for (int extra = 0; extra < 17; ++extra) {
    const std::optional<std::vector<std::string>> texts = RoundedTexts(best, varied, resolution, extra);
    if (!texts) continue;
    if (*texts == best.point.texts) return best;
    Candidate rounded = recorder.AtTexts(*texts, Stage::Rounding);
    if (rounded.point.feasible) return rounded;
  }
  return best;
}

std::vector<int> BoundsHit(const Candidate& c, const std::vector<VariedParameter>& varied,
                           const std::vector<double>& resolution) {
  std::vector<int> hit;
  for (std::size_t k = 0; k < varied.size(); ++k) {
    const double x = c.x[k];
    hit.push_back(x - varied[k].from <= resolution[k] ? -1 : varied[k].to - x <= resolution[k] ? 1 : 0);
  }
  return hit;
}

}  // namespace

std::string ResolvedText(double value, double plusMinus) {
  if (!(plusMinus > 0) || !std::isfinite(value)) return ShortestText(value);
  const double place = std::floor(std::log10(plusMinus));  // the decimal place of the last digit kept
  if (value == 0 || std::floor(std::log10(std::fabs(value))) < place) {
    const double unit = std::pow(10.0, place);
    return ShortestText(std::round(value / unit) * unit);
  }
  const int significant = std::clamp(static_cast<int>(std::floor(std::log10(std::fabs(value))) - place) + 1, 1, 17);
  char buffer[64];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, significant);
  // The rounded decimal, written as its shortest text ("0.25", not "0.250").
  double rounded = 0;
  std::from_chars(buffer, written.ptr, rounded);
  return ShortestText(rounded);
}

std::vector<std::string> ReportTexts(const FieldTexts& texts, const std::vector<VariedParameter>& varied) {
  DieInput input;
  ReadDieInput(input, texts, '.');
  const std::vector<std::string> section = InputSectionLines(input, '.');
  DataLines lines;
  for (int k = 0; k < kParameterCount; ++k) lines[k] = section[k + 2];  // lines 3 to 23 form a data file
  DataLines values;
  ParseDataFileLines(lines, values);
  std::vector<std::string> out;
  for (const VariedParameter& v : varied) {
    // A thermal number is no field of the report: its text is its own.
    out.push_back(IsThermalColumn(v.parameter) ? ColumnText(texts, v.parameter) : values[v.parameter]);
  }
  return out;
}

Result Optimise(const FieldTexts& base, const std::vector<VariedParameter>& varied, const Settings& settings,
                const Evaluator& evaluate, const Callbacks& callbacks) {
  const auto started = std::chrono::steady_clock::now();
  Recorder recorder(base, varied, settings, evaluate, callbacks);
  Search search(varied, settings, recorder);
  Result result;

  Lane first;  // the start and the global stage
  const Candidate start = recorder.AtTexts(TextsOf(base, varied), Stage::Start);
  result.start = start.point;
  first.Add(start);

  const int left = std::max(settings.maxEvaluations - 1 - kRoundingReserve, 2);
  const int globalBudget = std::max(1, static_cast<int>(left * kGlobalShare));
  if (!recorder.stopRequested()) search.Global(first, globalBudget, left);

  // Round 1 polishes the best few distinct points side by side on the
  // uniformity; round 2 restarts from the most even die of them with a fresh,
  // smaller model, which lets the local method follow a long curved valley
  // further than one run would.  For max-deviation, round 2 has half of what
  // is left and round 3 polishes the largest deviation itself.
  std::vector<Lane> lanes;
  if (!recorder.stopRequested()) {
    const int firstRound = static_cast<int>((left - recorder.evaluations() + 1) * kFirstRoundShare);
    lanes = search.PolishAll(search.PolishStarts(first.feasible), firstRound);
  }
  // The first best feasible point on `value`, in the lanes' fixed order,
  // whatever finished first.
  const auto bestOn = [&](const auto& value) {
    std::optional<Candidate> best;
    const auto consider = [&](const Lane& lane) {
      for (const Candidate& c : lane.feasible) {
        if (!best || value(c) < value(*best)) best = c;
      }
    };
    consider(first);
    for (const Lane& lane : lanes) consider(lane);
    return best;
  };
  const Objective uniformityMeasure = search.UniformityMeasure();
  const auto nonUniformity = [&](const Candidate& c) { return NonUniformity(c.point.evaluation, uniformityMeasure); };
  const auto objective = [](const Candidate& c) { return c.point.objective; };
  const auto evaluationsLeft = [&] { return left - recorder.evaluations() + 1; };
  const bool maxDeviation = settings.objective == Objective::MaxDeviation;

  if (const std::optional<Candidate> even = bestOn(nonUniformity);
      even && !recorder.stopRequested() && evaluationsLeft() > 0) {
    lanes.emplace_back();
    const int budget = maxDeviation ? std::max(evaluationsLeft() / 2, 1) : evaluationsLeft();
    search.Polish(lanes.back(), *even, budget, kRestartInitialStep, uniformityMeasure);
  }
  if (const std::optional<Candidate> least = bestOn(objective);
      maxDeviation && least && !recorder.stopRequested() && evaluationsLeft() > 0) {
    lanes.emplace_back();
    search.Polish(lanes.back(), *least, evaluationsLeft(), kRestartInitialStep, Objective::MaxDeviation);
  }
  const std::optional<Candidate> best = bestOn(objective);

  result.status = recorder.stopRequested() ? Result::Status::Interrupted
                  : best                   ? Result::Status::Found
                                           : Result::Status::NoFeasiblePoint;
  result.anyFeasible = best.has_value();
  if (best) {
    for (const VariedParameter& v : varied) result.resolution.push_back(settings.resolution * (v.to - v.from));
    const Candidate settled = SettleTexts(*best, varied, result.resolution, recorder);
    result.optimum = settled.point;
    result.onBound = BoundsHit(settled, varied, result.resolution);

    FieldTexts optimumTexts = base;
    for (std::size_t k = 0; k < varied.size(); ++k)
      SetColumnText(optimumTexts, varied[k].parameter, settled.point.texts[k]);
    const std::vector<std::string> reportTexts = ReportTexts(optimumTexts, varied);
    if (reportTexts != settled.point.texts) result.reportRounded = recorder.AtTexts(reportTexts, Stage::Report).point;
  }
  result.evaluations = recorder.evaluations();
  result.infeasible = recorder.infeasible();
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return result;
}

}  // namespace tarnivel::optimise
