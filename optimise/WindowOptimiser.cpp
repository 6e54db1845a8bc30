/*
 * Adapts the study's case and window solvers to the optimiser, and runs the robust search next to
 * a single-point one for comparison. A set of texts is solved, its result becomes an Evaluation,
 * and the search reads only that. The evaluators hold no changing state of their own, and the
 * window one keeps a reference to its window. The trace functions turn the same evaluations into
 * CSV, where header and rows fit only when built with the same mode and flags.
 */
#include "optimise/WindowOptimiser.h"

#include <algorithm>

#include "solver/Messages.h"
#include "study/CaseThermal.h"
#include "study/CsvText.h"

namespace tarnivel::optimise {

namespace {

// The precise mode's diagnostics in the words of a single precise run (a
// study's case does not keep the stiffest interval).
std::string DiagnosticsText(const CaseResult& r) {
  // Only these two figures are filled in; the other diagnostics keep their defaults.
  PreciseDiagnostics diagnostics;
  diagnostics.growthFactor = r.growthFactor;
  diagnostics.maxStepStiffness = r.maxStepStiffness;
  std::string words = PreciseDiagnosticsText(diagnostics);
  if (diagnostics.discretisationUnreliable()) words += "; " + std::string(kUnreliableFarEndWarning);
  return words;
}

WindowDesign DesignOver(const FieldTexts& base, const OperatingWindow& window,
                        const std::vector<VariedParameter>& varied, const Point& point, SolveMode mode, int threads) {
  WindowDesign design;
  design.found = true;
  design.texts = point.texts;
  // No stop flag is passed here, unlike in the search, so a stop during the search does not cut
  // this evaluation short.
  design.evaluation = EvaluateWindow(TextsWith(base, varied, point.texts), window, mode, threads);
  return design;
}

}  // namespace

Evaluation EvaluationOf(const CaseResult& r, SolveMode mode) {
  Evaluation e;
  // Assigns the base part alone, so the window fields keep their defaults: no point vectors, mean
  // 0, worst point 0.
  static_cast<CaseResult&>(e) = r;
  if (mode == SolveMode::Precise && e.solved()) e.diagnostics = DiagnosticsText(r);
  return e;
}

CaseRow TraceRowOf(const Point& point, const OperatingWindow* window) {
  const Evaluation& e = point.evaluation;
  CaseRow row{e, {StageName(point.stage), point.objective, point.feasible}};
  if (window != nullptr) {
    // The label is a view into the window's own string, so the window must outlive the row. An
    // index beyond the points gives an empty label.
    const bool known = e.worstPoint < window->points.size();
    row.window = {known ? std::string_view(window->points[e.worstPoint].label) : std::string_view(), e.meanUniformity,
                  e.highestPressureMPa()};
  }
  return row;
}

RowShape TraceShape(SolveMode mode, bool overWindow, bool dieBody, bool material) {
  return {.mode = mode, .trace = true, .windowTrace = overWindow, .dieBody = dieBody, .material = material};
}

std::string TraceCsvHeader(const std::vector<VariedParameter>& varied, SolveMode mode, bool overWindow, bool dieBody,
                           bool material) {
  std::string line(kCaseNumberColumn);
  for (const VariedParameter& r : varied) {
    line += ',';
    line += ColumnNameOf(r.parameter);  // a die's parameter, or a thermal model's number
  }
  line += CaseRowHeader(TraceShape(mode, overWindow, dieBody, material));
  line += '\n';
  return line;
}

std::string TraceCsvRow(const Point& point, const OperatingWindow* window, SolveMode mode, bool dieBody,
                        bool material) {
  std::string line = std::to_string(point.number);
  // One field per varied parameter, in the order of the header's columns; the texts go out as
  // tried, not as reformatted numbers.
  for (const std::string& text : point.texts) {
    line += ',';
    line += CsvField(text);
  }
  line += CaseRowFields(TraceRowOf(point, window), TraceShape(mode, window != nullptr, dieBody, material));
  line += '\n';
  return line;
}

Evaluator CaseEvaluator(SolveMode mode) {
  return [mode](const FieldTexts& texts) { return EvaluationOf(RunCase(texts, mode), mode); };
}

// A part of each box width: for bounds 2:12, shooting resolves 1e-5 and the default 1e-7 resolves
// 1e-6.
double ResolutionOf(SolveMode mode) { return mode == SolveMode::Shooting ? 1e-6 : Settings{}.resolution; }

Evaluation EvaluationOf(const OperatingWindow& window, const WindowEvaluation& evaluated, SolveMode mode) {
  const WindowSummary& s = evaluated.summary;
  // Tested before the summary or points are used. The result counts as unsolved, so the search
  // records it as infeasible and cannot choose a half-solved window.
  if (!evaluated.complete) {
    Evaluation stopped;
    stopped.outcome = Outcome::NotConverged;
    stopped.message = "stopped before every point was solved";
    return stopped;
  }
  Evaluation e = EvaluationOf(evaluated.points[s.worstPoint], mode);
  e.worstPoint = s.worstPoint;
  // Returning here leaves the point vectors empty, so they hold either every point or none.
  if (!s.allSolved) {
    e.message = "point " + window.points[s.worstPoint].label + ": " + e.message;
    return e;
  }
  e.meanUniformity = s.meanUniformity;
  for (const CaseResult& r : evaluated.points) {
    e.pointUniformity.push_back(r.uniformity);
    e.pointPressureMPa.push_back(r.entrancePressureMPa);
  }
  return e;
}

Evaluator WindowEvaluator(const OperatingWindow& window, SolveMode mode, int threads, const std::atomic<bool>* stop) {
  return [&window, mode, threads, stop](const FieldTexts& texts) {
    return EvaluationOf(window, EvaluateWindow(texts, window, mode, threads, stop), mode);
  };
}

FieldTexts TextsWith(const FieldTexts& base, const std::vector<VariedParameter>& varied,
                     const std::vector<std::string>& texts) {
  // Works on a copy, so base stays as it was. Entry k of texts belongs to varied[k], so texts
  // needs at least as many entries.
  FieldTexts all = base;
  for (std::size_t k = 0; k < varied.size(); ++k) SetColumnText(all, varied[k].parameter, texts[k]);
  return all;
}

WindowOptimisation OptimiseOverWindow(const FieldTexts& base, const OperatingWindow& window,
                                      const std::vector<VariedParameter>& varied, const Settings& settings,
                                      SolveMode mode, int singleEvaluations, const Callbacks& callbacks,
                                      const Callbacks& singleCallbacks) {
  const int threads = std::max(settings.threads, 1);
  WindowOptimisation run;

  // The first point alone, as a single-point optimisation of it would run.
  Settings single = settings;
  single.objective = Objective::Uniformity;
  single.maxEvaluations = singleEvaluations;
  // Needs a window with at least one point.
  const FieldTexts firstPoint = ScenarioTexts(base, window.points.front());
  run.single = Optimise(firstPoint, varied, single, CaseEvaluator(mode), singleCallbacks);

  // The window's points share the threads, so the searches run one at a time.
  Settings overWindow = settings;
  // Avoids multiplying the threads: with 8, one die at a time has 8 points solved together,
  // instead of 8 dies with 8 points each.
  overWindow.threads = 1;
  run.window = Optimise(base, varied, overWindow, WindowEvaluator(window, mode, threads, settings.stop), callbacks);

  run.start = DesignOver(base, window, varied, run.window.start, mode, threads);
  // Without a feasible point the optimum is meaningless, so the design stays at found = false. An
  // interrupted search that has a feasible point still gets its design.
  if (run.single.anyFeasible) run.singleOptimum = DesignOver(base, window, varied, run.single.optimum, mode, threads);
  if (run.window.anyFeasible) run.windowOptimum = DesignOver(base, window, varied, run.window.optimum, mode, threads);
  return run;
}

}  // namespace tarnivel::optimise
