/*
 * Searches for the machined gap profile of one slot that makes the flow through a loaded die most
 * even, within the limits of the request. The search works on scaled moves u, one per control
 * point: each new u becomes a gap profile, then a die body, then solved dies with gradients, which
 * the objective and the constraints read through a one-entry cache. Each crown solved is recorded,
 * and the best feasible one is kept there rather than taken from NLopt's last point.
 * CrownRequestProblem must have accepted the request first, as the search reads the gap and width
 * texts as numbers without testing them again.
 */
#include "optimise/CrownOptimiser.h"

#include <nlopt.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "optimise/WindowOptimiser.h"
#include "solver/Geometry.h"
#include "solver/NumberText.h"
#include "study/CsvText.h"
#include "study/SensitivityStudy.h"

namespace tarnivel::optimise {

namespace {

constexpr double kCmPerUm = 1e-4;

const char* GapName(int slot) { return slot == 0 ? "H1" : "H2"; }

// Empty when the text is not a number. CrownRequestProblem turns that case into a message, so the
// search can dereference the result.
std::optional<double> NominalGap(const FieldTexts& base, int slot) {
  return TryTextToFloat(base.parameters[FindParameter(GapName(slot))], '.');
}

// The last point is set to W itself so that rounding cannot put it beside the die's edge. For W =
// 100 and 5 points the positions are 0, 25, 50, 75 and 100.
std::vector<double> ControlPositions(double W, int points) {
  std::vector<double> x;
  for (int j = 0; j < points; ++j) x.push_back(j == points - 1 ? W : j * W / (points - 1));
  return x;
}

// The mean over stations 1-100 of the profile through the control points is
// linear in their gaps: sum_j a_j g_j, a_j the mean of point j's weights.
std::vector<double> MeanWeights(const std::vector<double>& x, double W) {
  // The gaps are left at zero: only the weights are asked for, and they serve as fixed
  // coefficients for whatever gaps the search tries later.
  const WidthProfile shape{x, std::vector<double>(x.size(), 0.0)};
  std::vector<double> a(x.size(), 0.0);
  for (std::size_t j = 0; j < x.size(); ++j) {
    for (int i = 1; i <= kIntervals; ++i) a[j] += shape.WeightAt(j, StationPosition(i, W));
    a[j] /= kIntervals;
  }
  return a;
}

// The figures of one point of a crown tried, with their gradients per cm of
// each control point's gap.
struct PointFigures {
  CaseResult result;
  double uniformity = 0;
  double pressureMPa = 0;
  std::vector<double> dU, dPMPa;
};

// One crown solved at every operating point. `solved` holds only if each of the points converged.
struct Trial {
  bool solved = false;
  std::vector<PointFigures> points;
  Evaluation evaluation;
};

// The search's state: the request, the points' texts, the trials and the best.
class CrownSearch {
 public:
  // The base texts, the request and the callback are held by reference and must outlive the
  // search. Without a window the base die becomes a list of one point with weight 1, so the sums
  // over points need no separate case.
  CrownSearch(const FieldTexts& base, const OperatingWindow* window, const CrownRequest& request,
              const CrownCallback& onDie)
      : base_(base), window_(window), request_(request), onDie_(onDie) {
    nominal_ = *NominalGap(base, request.slot);
    W_ = *TryTextToFloat(base.parameters[FindParameter("W")], '.');
    x_ = ControlPositions(W_, request.points);
    a_ = MeanWeights(x_, W_);
    range_ = request.rangeUm * kCmPerUm;
    if (window != nullptr) {
      for (const Scenario& point : window->points) {
        texts_.push_back(ScenarioTexts(base, point));
        weights_.push_back(point.weight);
      }
    } else {
      texts_.push_back(base);
      weights_.push_back(1.0);
    }
  }

  CrownResult Run();

 private:
  bool Worst() const { return request_.objective == Objective::WorstUniformity; }
  std::size_t K() const { return x_.size(); }
  // Maps the scaled moves to gaps in cm. With a nominal gap of 0.1 cm and a range of 50 um (0.005
  // cm), u = 0.5 gives 0.1025 cm.
  std::vector<double> GapsOf(const std::vector<double>& u) const {
    std::vector<double> g(K());
    for (std::size_t j = 0; j < K(); ++j) g[j] = nominal_ + range_ * u[j];
    return g;
  }
  // Works on a copy, so the base body stays as it is and the other slot keeps its machined gap.
  std::shared_ptr<const DieBody> BodyWith(const std::vector<double>& gaps) const {
    auto body = std::make_shared<DieBody>(*base_.dieBody);
    body->machined[request_.slot] = WidthProfile{x_, gaps};
    return body;
  }

  const Trial& TrialAt(const std::vector<double>& u);
  Trial Solve(const std::shared_ptr<const DieBody>& body, bool withGradients);
  CrownDesign DesignOf(const Trial& trial) const;
  double ObjectiveOf(const Trial& trial) const;
  bool Feasible(const Trial& trial, const std::vector<double>& u) const;
  double Objective(const std::vector<double>& v, std::vector<double>& grad);
  void Constraints(unsigned m, double* result, unsigned n, const double* v, double* grad);
  void Record(const std::vector<double>& u, const Trial& trial);

  const FieldTexts& base_;
  const OperatingWindow* window_;
  const CrownRequest& request_;
  const CrownCallback& onDie_;
  double nominal_ = 0, W_ = 0, range_ = 0;
  std::vector<double> x_, a_;
  std::vector<FieldTexts> texts_;
  std::vector<double> weights_;
  // The last moves solved and their trial, reused while the search asks again about the same
  // crown.
  std::vector<double> lastU_;
  Trial last_;
  int evaluations_ = 0, solves_ = 0;
  bool failed_ = false, interrupted_ = false, budget_ = false;
  // Empty until a feasible crown has been recorded; Run takes that to mean that none was found.
  std::optional<std::vector<double>> bestU_;
  Trial best_;
  double bestObjective_ = std::numeric_limits<double>::infinity();
};

// Solves the body at each point, going on after a failure so that the results still match the
// window's points one for one when they are summarised.
Trial CrownSearch::Solve(const std::shared_ptr<const DieBody>& body, bool withGradients) {
  std::vector<SensitivityParameter> parameters;
  for (std::size_t j = 0; j < K(); ++j) {
    // One parameter per control point, in their order, so that dU[j] and dPMPa[j] belong to the
    // gap at x_[j].
    parameters.push_back(SensitivityParameter::OfBody({BodyNumber::Kind::MachinedGap, request_.slot, 0, j}));
  }
  Trial trial;
  trial.solved = true;
  std::vector<CaseResult> results;
  for (const FieldTexts& pointTexts : texts_) {
    FieldTexts texts = pointTexts;
    texts.dieBody = body;
    PointFigures f;
    if (withGradients) {
      const SolvedSensitivities solved = SolveWithSensitivities(texts, parameters);
      f.result = solved.nominal;
      if (solved.ok()) {
        for (const ParameterSensitivity& s : solved.sensitivities->parameters) {
          f.dU.push_back(s.dU);
          f.dPMPa.push_back(s.dP1 / kPaPerMPa);
        }
      } else if (f.result.converged()) {
        f.result.outcome = Outcome::NoSolutionFound;
        f.result.message = solved.error;
      }
    } else {
      // The way taken for the rigid die, whose crowned slot has no machined profile and so no
      // control points to differentiate by.
      f.result = RunCase(texts, SolveMode::Precise);
    }
    ++solves_;
    f.result.dieBody = texts.dieBodyFile;
    f.uniformity = f.result.uniformity;
    f.pressureMPa = f.result.entrancePressureMPa;
    trial.solved = trial.solved && f.result.converged();
    results.push_back(f.result);
    trial.points.push_back(std::move(f));
  }
  if (window_ != nullptr) {
    WindowEvaluation evaluated{results, SummariseWindow(*window_, results), true};
    trial.evaluation = EvaluationOf(*window_, evaluated, SolveMode::Precise);
  } else {
    trial.evaluation = EvaluationOf(results.front(), SolveMode::Precise);
  }
  return trial;
}

// 1 - U of the worst point or of the weighted mean.
double CrownSearch::ObjectiveOf(const Trial& trial) const {
  // With U = 0.9 and 0.8 and weights 3 and 1, the worst is 0.2 and the mean is (0.3 + 0.2) / 4 =
  // 0.125.
  double worst = 0, sum = 0, weights = 0;
  for (std::size_t p = 0; p < trial.points.size(); ++p) {
    worst = std::max(worst, 1.0 - trial.points[p].uniformity);
    sum += weights_[p] * (1.0 - trial.points[p].uniformity);
    weights += weights_[p];
  }
  return Worst() ? worst : sum / weights;
}

// Decides whether a crown may become the best. The small margins let through a crown that lies on
// a limit but for rounding. The mean is tested on the scaled moves: with weights that add up to 1,
// a weighted sum of zero means that the mean gap is the nominal one.
bool CrownSearch::Feasible(const Trial& trial, const std::vector<double>& u) const {
  if (!trial.solved) return false;
  if (request_.maxPressureMPa) {
    for (const PointFigures& f : trial.points) {
      if (f.pressureMPa > *request_.maxPressureMPa * (1 + 1e-9)) return false;
    }
  }
  if (request_.freeMean) return true;
  double mean = 0;
  for (std::size_t j = 0; j < K(); ++j) mean += a_[j] * u[j];
  return std::abs(mean) <= 1e-9;
}

// Counts the crown, reports it and keeps it if it is the best so far. TrialAt calls this before it
// acts on a failed solve, so a crown that did not solve reaches the callback too.
void CrownSearch::Record(const std::vector<double>& u, const Trial& trial) {
  ++evaluations_;
  CrownDie die;
  die.number = evaluations_;
  die.stage = evaluations_ == 1 ? Stage::Start : Stage::Local;
  die.gapsCm = GapsOf(u);
  die.point.number = die.number;
  die.point.stage = die.stage;
  for (const double g : die.gapsCm) die.point.texts.push_back(FormatNumber(g));
  die.point.evaluation = trial.evaluation;
  die.point.feasible = Feasible(trial, u);
  if (trial.solved) die.point.objective = ObjectiveOf(trial);
  for (const PointFigures& f : trial.points) {
    for (int k = 0; k < 2; ++k) die.largestOpeningUm[k] = std::max(die.largestOpeningUm[k], f.result.maxOpeningUm[k]);
  }
  // SLSQP may pass through points that break a constraint; those are reported but cannot become
  // the best. The strict comparison keeps the earlier crown on a tie.
  if (die.point.feasible && die.point.objective < bestObjective_) {
    bestObjective_ = die.point.objective;
    bestU_ = u;
    best_ = trial;
  }
  if (onDie_) onDie_(die);
}

// Gives the solved trial for the first K entries of v; a further entry, the epigraph's s, does not
// alter the die. The objective and the constraints ask at the same point, and the cache makes the
// second request free. The stop flag and the budget are looked at only when a new crown has to be
// solved, so a crown under way is finished at all its points first.
const Trial& CrownSearch::TrialAt(const std::vector<double>& v) {
  const std::vector<double> u(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(K()));
  if (u == lastU_ && !last_.points.empty()) return last_;
  if (request_.stop != nullptr && request_.stop->load()) {
    interrupted_ = true;
    throw nlopt::forced_stop();
  }
  if (evaluations_ >= request_.maxEvaluations) {
    budget_ = true;
    throw nlopt::forced_stop();
  }
  last_ = Solve(BodyWith(GapsOf(u)), true);
  lastU_ = u;
  Record(u, last_);
  if (!last_.solved) {
    failed_ = true;
    throw nlopt::forced_stop();
  }
  return last_;
}

// In the epigraph form the objective is the variable s itself and no die is solved here; the
// constraints tie s to the dies. Otherwise it is the weighted mean of 1 - U.
double CrownSearch::Objective(const std::vector<double>& v, std::vector<double>& grad) {
  if (Worst()) {
    if (!grad.empty()) {
      std::fill(grad.begin(), grad.end(), 0.0);
      grad[K()] = 1.0;
    }
    return v[K()];
  }
  const Trial& trial = TrialAt(v);
  double weights = 0;
  for (const double w : weights_) weights += w;
  if (!grad.empty()) std::fill(grad.begin(), grad.end(), 0.0);
  for (std::size_t p = 0; p < trial.points.size(); ++p) {
    // Minus because 1 - U is minimised, and range_ because the search moves u and not the gap: dU
    // = 2 per cm with a range of 0.005 cm gives -0.01 per unit of u.
    for (std::size_t j = 0; j < K() && !grad.empty(); ++j) grad[j] -= weights_[p] * trial.points[p].dU[j] * range_;
  }
  for (double& g : grad) g /= weights;
  return ObjectiveOf(trial);
}

// The inequality constraints: per point the pressure limit, and over a
// window's worst U the epigraph's 1 - U_p <= s.
void CrownSearch::Constraints(unsigned m, double* result, unsigned n, const double* v, double* grad) {
  // The rows run point by point, the pressure row before the uniformity row, and must come to the
  // count that Run passes to NLopt. The gradient is one block, n entries per row.
  const Trial& trial = TrialAt(std::vector<double>(v, v + n));
  unsigned row = 0;
  const auto gradient = [&](unsigned r) { return grad == nullptr ? nullptr : grad + static_cast<std::size_t>(r) * n; };
  for (const PointFigures& f : trial.points) {
    if (request_.maxPressureMPa) {
      // Taken relative to the limit, so the row has no unit: 22 MPa against a limit of 20 gives
      // 0.1, and 18 gives -0.1.
      result[row] = f.pressureMPa / *request_.maxPressureMPa - 1.0;
      if (double* g = gradient(row)) {
        // Clears the column of s as well, on which the pressure does not depend.
        std::fill(g, g + n, 0.0);
        for (std::size_t j = 0; j < K(); ++j) g[j] = f.dPMPa[j] * range_ / *request_.maxPressureMPa;
      }
      ++row;
    }
    if (Worst()) {
      result[row] = (1.0 - f.uniformity) - v[K()];
      if (double* g = gradient(row)) {
        // The K gaps and s fill the whole row, so nothing has to be cleared first.
        for (std::size_t j = 0; j < K(); ++j) g[j] = -f.dU[j] * range_;
        g[K()] = -1.0;
      }
      ++row;
    }
  }
  (void)m;
}

// Sums a trial up over its points. A trial that did not solve gives only its message, and the
// figures keep their defaults.
CrownDesign CrownSearch::DesignOf(const Trial& trial) const {
  CrownDesign d;
  d.solved = trial.solved;
  if (!trial.solved) {
    d.message = trial.evaluation.message;
    return d;
  }
  double sum = 0, weights = 0;
  d.worstUniformity = 1.0;
  for (std::size_t p = 0; p < trial.points.size(); ++p) {
    const PointFigures& f = trial.points[p];
    d.worstUniformity = std::min(d.worstUniformity, f.uniformity);
    sum += weights_[p] * f.uniformity;
    weights += weights_[p];
    d.maxPressureMPa = std::max(d.maxPressureMPa, f.pressureMPa);
    for (int k = 0; k < 2; ++k) d.largestOpeningUm[k] = std::max(d.largestOpeningUm[k], f.result.maxOpeningUm[k]);
  }
  d.meanUniformity = sum / weights;
  return d;
}

// NLopt takes a plain function and a data pointer, so the callable travels as the pointer. It must
// stay alive until optimize returns, which is why Run holds its lambdas in local variables.
template <typename F>
double Call(const std::vector<double>& v, std::vector<double>& grad, void* data) {
  return (*static_cast<F*>(data))(v, grad);
}

CrownResult CrownSearch::Run() {
  const auto started = std::chrono::steady_clock::now();
  CrownResult out;
  out.xCm = x_;
  out.nominalCm = nominal_;
  // The worst-point form has one more variable, s, placed after the K moves.
  const std::size_t n = K() + (Worst() ? 1 : 0);
  std::vector<double> v(n, 0.0);
  // All moves at zero also meet the mean constraint, so this die is a fair start and may itself be
  // the best crown. Its trial stays in the cache for the search's first request at the same point.
  const Trial& start = TrialAt(v);  // the flat crown: the die under load without one
  out.uncrowned = DesignOf(start);
  if (start.solved) {
    // Starting s at the flat crown's worst 1 - U makes the epigraph's rows hold from the outset.
    if (Worst()) v[K()] = ObjectiveOf(start);
    nlopt::opt opt(nlopt::LD_SLSQP, static_cast<unsigned>(n));
    std::vector<double> lower(n, -1.0), upper(n, 1.0);
    if (Worst()) {
      lower[K()] = 0.0;
      upper[K()] = 1.0;
    }
    opt.set_lower_bounds(lower);
    opt.set_upper_bounds(upper);
    auto objective = [this](const std::vector<double>& x, std::vector<double>& grad) { return Objective(x, grad); };
    opt.set_min_objective(Call<decltype(objective)>, &objective);
    std::vector<double> a = a_;
    // The mean does not depend on s, but its gradient needs an entry for each variable.
    if (Worst()) a.push_back(0.0);
    auto mean = [&a](const std::vector<double>& x, std::vector<double>& grad) {
      if (!grad.empty()) grad = a;
      double sum = 0;
      for (std::size_t j = 0; j < a.size(); ++j) sum += a[j] * x[j];
      return sum;
    };
    // Sets the weighted sum of the moves to zero, which keeps the mean gap at the nominal gap.
    if (!request_.freeMean) opt.add_equality_constraint(Call<decltype(mean)>, &mean, 1e-12);
    const unsigned rows =
        static_cast<unsigned>(texts_.size()) * ((request_.maxPressureMPa ? 1u : 0u) + (Worst() ? 1u : 0u));
    if (rows > 0) {
      opt.add_inequality_mconstraint(
          [](unsigned m, double* result, unsigned dim, const double* x, double* grad, void* data) {
            static_cast<CrownSearch*>(data)->Constraints(m, result, dim, x, grad);
          },
          this, std::vector<double>(rows, 1e-10));
    }
    // Measured in u: with a range of 50 um, 1e-7 is a step of 5e-6 um.
    opt.set_xtol_abs(1e-7);
    // The epigraph's objective s can stay put for a step that only restores
    // feasibility: there the change of the objective says nothing.
    if (!Worst()) opt.set_ftol_abs(1e-13);
    double value = 0;
    try {
      const nlopt::result r = opt.optimize(v, value);
      out.stopReason = r == nlopt::XTOL_REACHED   ? "its steps fell below 1e-7 of the range"
                       : r == nlopt::FTOL_REACHED ? "the objective changed by less than 1e-13"
                                                  : "the search converged";
    } catch (const nlopt::forced_stop&) {
      // The flags set before each throw tell the causes of a forced stop apart.
      out.stopReason = interrupted_ ? "stopped from outside"
                       : budget_    ? "the limit of crowns tried was reached"
                                    : "a crown tried did not solve";
    } catch (const nlopt::roundoff_limited&) {
      out.stopReason = "rounding limited the search";
    } catch (const std::exception& e) {
      out.stopReason = std::string("the search failed: ") + e.what();
    }
  }
  out.interrupted = interrupted_;
  out.evaluations = evaluations_;
  // Read from the record and not from v, so a search that was stopped or failed part of the way
  // still returns its best feasible crown.
  if (bestU_) {
    out.found = true;
    out.gapsCm = GapsOf(*bestU_);
    out.body = BodyWith(out.gapsCm);
    out.crowned = DesignOf(best_);
  }
  // The die rigid: its machined gaps (the crowned slot at its nominal gap), no opening.
  auto rigid = std::make_shared<DieBody>();
  // Only the file name and the machined gaps are copied into the new body, so no compliances come
  // along and the load cannot open the slots.
  rigid->fileName = base_.dieBody->fileName;
  rigid->machined = base_.dieBody->machined;
  rigid->machined[request_.slot].reset();
  // Solved outside TrialAt, so it counts among the solves but not among the crowns tried: 10
  // crowns over a window of 3 points make 33 solves.
  out.rigid = DesignOf(Solve(rigid, false));
  out.solves = solves_;
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return out;
}

}  // namespace

// Writes to the request only after both parts have passed, so a refused text leaves it as it was.
// "slot2:7" gives slot 1, counted from 0, and 7 points; "slot2:5.5" is refused.
std::string ParseCrownSlot(const std::string& text, CrownRequest& request) {
  const std::size_t colon = text.find(':');
  const std::string slot = text.substr(0, colon);
  if (colon == std::string::npos || (slot != "slot1" && slot != "slot2")) {
    return "\"" + text + "\" is not SLOT:K (slot1:K or slot2:K)";
  }
  const std::optional<double> k = TryTextToFloat(text.substr(colon + 1), '.');
  if (!k || *k != std::floor(*k) || *k < kMinCrownPoints || *k > kMaxCrownPoints) {
    return "\"" + text + "\": K is a whole number of control points from " + std::to_string(kMinCrownPoints) + " to " +
           std::to_string(kMaxCrownPoints);
  }
  request.slot = slot == "slot1" ? 0 : 1;
  request.points = static_cast<int>(*k);
  return "";
}

// The tests run in an order that later ones rely on: the nominal gap is known to be a number
// before it is compared with the range.
std::string CrownRequestProblem(const CrownRequest& request, const FieldTexts& base, bool overWindow) {
  if (!base.dieBody) return "the crown needs a die body: its gaps under load come from the body's compliances";
  if (request.points < kMinCrownPoints || request.points > kMaxCrownPoints) {
    return "the crown has from " + std::to_string(kMinCrownPoints) + " to " + std::to_string(kMaxCrownPoints) +
           " control points, not " + std::to_string(request.points);
  }
  if (!std::isfinite(request.rangeUm) || !(request.rangeUm > 0)) {
    return "the crown's range must be a number of micrometres above 0, not " + FormatNumber(request.rangeUm);
  }
  if (!NominalGap(base, request.slot)) {
    return std::string(GapName(request.slot)) + ": the nominal gap \"" +
           base.parameters[FindParameter(GapName(request.slot))] + "\" is not a number";
  }
  if (!TryTextToFloat(base.parameters[FindParameter("W")], '.')) return "W: the die's width is not a number";
  const double nominal = *NominalGap(base, request.slot);
  // The lowest gap a control point can reach must stay above zero. A range of 50 um is 0.005 cm,
  // so a nominal gap of 0.005 cm is refused and 0.006 cm passes.
  if (!(nominal - request.rangeUm * kCmPerUm > 0)) {
    return "the crown's range of +-" + FormatNumber(request.rangeUm) + " um would close slot " +
           std::to_string(request.slot + 1) + "'s nominal gap of " + FormatNumber(nominal) + " cm";
  }
  if (request.freeMean && !request.maxPressureMPa) {
    return "a crown free of its mean needs a pressure limit: a wider gap alone would even the flow";
  }
  if (overWindow && !IsWindowObjective(request.objective)) {
    return "over a window the crown's objective is worst-uniformity or mean-uniformity";
  }
  if (!overWindow && request.objective != Objective::Uniformity) return "the crown of one die maximises its uniformity";
  return "";
}

CrownResult OptimiseCrown(const FieldTexts& base, const OperatingWindow* window, const CrownRequest& request,
                          const CrownCallback& onDie) {
  CrownSearch search(base, window, request, onDie);
  return search.Run();
}

// Counts from 1, in the order of the gap texts that Record writes for each crown.
std::vector<std::string> CrownPointNames(const CrownRequest& request) {
  std::vector<std::string> names;
  for (int j = 1; j <= request.points; ++j) {
    names.push_back("slot" + std::to_string(request.slot + 1) + "_gap[" + std::to_string(j) + "]");
  }
  return names;
}

}  // namespace tarnivel::optimise
