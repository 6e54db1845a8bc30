// The die judged by a solving mode, at one operating point or over a window
// of them, as the optimiser sees it; and the robust optimisation over a
// window, which the batch front end and the Python module share, so that
// their figures agree bit for bit.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "optimise/Optimiser.h"
#include "solver/PreciseSolver.h"
#include "study/CaseRow.h"
#include "study/OperatingWindow.h"
#include "study/Study.h"

namespace tarnivel::optimise {

// A study's case as the optimiser reads it; in precise mode with its
// diagnostics (columns and words).
Evaluation EvaluationOf(const CaseResult& result, SolveMode mode);

// One die at the texts given, solved in `mode`.
Evaluator CaseEvaluator(SolveMode mode);

// The optimiser's resolution on a solving mode (see Settings::resolution):
// the shooting iteration stops when the far-end flows are below 1e-5 of Qin,
// so its figures are good to that tolerance only, and finer steps than 1e-6
// would only follow its noise; the precise mode is exact to rounding.
double ResolutionOf(SolveMode mode);

// A die over a window as the optimiser reads it: the worst point's figures,
// every point's U and entrance pressure and the weighted mean U; when a point did not solve, that point's outcome, its
// message led by the point's label.
Evaluation EvaluationOf(const OperatingWindow& window, const WindowEvaluation& evaluated, SolveMode mode);

// The die of the texts given at every point of `window` (the points' own
// parameters replace the texts'), `threads` points at a time.  The window
// must outlive the evaluator.
Evaluator WindowEvaluator(const OperatingWindow& window, SolveMode mode, int threads,
                          const std::atomic<bool>* stop = nullptr);

// Geometries, each solved at every point: this many by default.  A window's
// die costs as many solves as it has points, so the default is a quarter of
// the single point's; the epigraph polish of a few varied parameters needs
// far fewer.
inline constexpr int kDefaultWindowEvaluations = 150;

// One die over the window: the varied parameters' texts and every point's figures.
struct WindowDesign {
  bool found = false;  // false: there is no such die (no feasible point was found)
  std::vector<std::string> texts;
  WindowEvaluation evaluation;
};

struct WindowOptimisation {
  Result single;  // the optimisation at the first point alone (uniformity)
  Result window;  // the optimisation over the window
  WindowDesign start, singleOptimum, windowOptimum;
};

// Optimises the die of `base` over `window` on `settings` (a window
// objective), and, for comparison, at the window's first point alone on the
// uniformity with the same limit and `singleEvaluations` solves; then solves
// the start and both optima at every point.  `callbacks` see the window
// optimisation's evaluations; `singleCallbacks` those of the single point.
// The results do not depend on settings.threads, which here counts the
// points solved at a time.
WindowOptimisation OptimiseOverWindow(const FieldTexts& base, const OperatingWindow& window,
                                      const std::vector<VariedParameter>& varied, const Settings& settings,
                                      SolveMode mode, int singleEvaluations, const Callbacks& callbacks = {},
                                      const Callbacks& singleCallbacks = {});

// The trace's row of the die tried at `point` (it refers to the point): over
// `window`, with the window's extras; a single point's when null.
CaseRow TraceRowOf(const Point& point, const OperatingWindow* window);
// The rows of a trace: a study's in `mode`, then the trace's extras.
RowShape TraceShape(SolveMode mode, bool overWindow, bool material = false);

// The base texts with the varied parameters at `texts`.
FieldTexts TextsWith(const FieldTexts& base, const std::vector<VariedParameter>& varied,
                     const std::vector<std::string>& texts);

}  // namespace tarnivel::optimise
