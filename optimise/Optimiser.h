// The design optimiser: the values of some parameters, each within its
// bounds, that give the most even exit flow of the die.
//
// The optimiser does not solve dies itself.  It hands a complete set of field
// texts to an Evaluator, the solving mode, and reads back the figures it
// needs; so the same search runs on any solving mode, and a point is always a
// set of texts that a user can type in again.  Every point it tries is the
// shortest text that reads back as the double it chose, so a point's figures
// are those of `--set NAME=TEXT` with that text.
//
// The search (see Optimiser.cpp for why these methods):
//   1. the start point, the texts as given;
//   2. a global stage: DIRECT-L over the whole box;
//   3. a local polish from the best few distinct points of 1 and 2, run side
//      by side when threads allow; the result does not depend on the threads;
//   4. the best feasible point, its values cut to the digits the search
//      resolved, evaluated again at exactly those texts.
// A die that does not solve (not converged, a fault, no solution found) or
// exceeds the pressure limit is an infeasible point: it is recorded, never
// chosen.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "solver/MiscCalcUnit.h"
#include "study/CaseResult.h"

namespace tarnivel::optimise {

// What a solving mode says about one die: the figures of its case (of the
// worst point over a window), and what the optimiser reads besides.
struct Evaluation : CaseResult {
  // What the mode says about how far a solved die can be trusted, in words
  // (the precise mode's diagnostics and its warning); empty for a mode
  // without any.
  std::string diagnostics;
  // Over an operating window (the window objectives): each point's U and
  // entrance pressure in the window's order, and the weighted mean U.  The
  // figures above are then those of the worst point (lowest U); `solved` says
  // that every point solved.  Empty for a single point.
  std::vector<double> pointUniformity;
  std::vector<double> pointPressureMPa;
  double meanUniformity = 0;
  std::size_t worstPoint = 0;  // the point whose figures these are (also the first failed one)

  double highestPressureMPa() const;  // of the points, or the single die's

  bool solved() const { return converged(); }
  double largestDeviationPct() const;  // max |Q_DIFF2|
};

// Solves the die of `texts`.  Called from several threads at once when the
// optimiser runs with more than one: it must not share state between calls.
// It never throws for a die that cannot be solved; that is its outcome.
using Evaluator = std::function<Evaluation(const FieldTexts& texts)>;

enum class Objective {
  Uniformity,       // maximise the uniformity U (minimise 1 - U)
  MaxDeviation,     // minimise the largest |Q_DIFF2| in %
  WorstUniformity,  // over a window: maximise the smallest U of the points
  MeanUniformity,   // over a window: maximise the weighted mean U
};

// True for the objectives over an operating window, whose evaluations carry
// every point's figures.
bool IsWindowObjective(Objective objective);

// The objective's name, as every front end spells it: uniformity,
// max-deviation, worst-uniformity, mean-uniformity.
std::string_view ObjectiveName(Objective objective);
std::optional<Objective> ParseObjective(std::string_view name);

// What an optimisation maximises when it is not told: the worst point's U
// over a window, the uniformity U of a single point.
Objective DefaultObjective(bool overWindow);

// One --optimise NAME=FROM:TO; FROM < TO.
struct VariedParameter {
  int parameter = -1;  // index into kParameters, or a thermal number's column (study/StudyPlan.h)
  double from = 0;
  double to = 0;
};

// Whether the optimiser can search FROM .. TO: FROM below TO, and the width
// TO - FROM a finite number (the global stage divides it).
bool IsSearchableRange(double from, double to);

// "NAME: the starting value TEXT is outside FROM:TO" when the start's text
// lies outside the bounds of `varied`, else empty.  The search starts from the
// texts as given, so a start outside its box is refused before any work.
std::string StartOutsideBounds(const std::string& startText, const VariedParameter& varied);

inline constexpr int kDefaultMaxEvaluations = 600;
// Fewer evaluations than this cannot do both stages in a useful way.
inline constexpr int kMinEvaluations = 20;

struct Settings {
  Objective objective = Objective::Uniformity;
  std::optional<double> maxPressureMPa;         // the entrance pressure must not exceed it
  int maxEvaluations = kDefaultMaxEvaluations;  // all evaluations, the start and the rounding included
  int threads = 1;
  // How finely the local stage locates the optimum, as a part of each box
  // width: the search stops when its steps are this small, and the optimum's
  // texts carry the digits down to it.  A solving mode whose figures are only
  // good to a tolerance calls for a coarser one.
  double resolution = 1e-7;
  const std::atomic<bool>* stop = nullptr;  // set from outside (Ctrl-C): end with the best point so far
};

enum class Stage { Start, Global, Local, Rounding, Report };
std::string_view StageName(Stage stage);

struct Point {
  int number = 0;  // 1, 2, ... in the order the evaluations finished
  Stage stage = Stage::Start;
  std::vector<std::string> texts;  // one per varied parameter
  Evaluation evaluation;
  bool feasible = false;
  double objective = 0;  // 1 - U (of the worst point, or of the mean) or max |Q_DIFF2| (%), when solved
};

struct Callbacks {
  // Every evaluation as it finishes, one at a time (never two calls at once).
  std::function<void(const Point&)> onEvaluation;
};

struct Result {
  enum class Status {
    Found,            // `optimum` is the best feasible point found
    NoFeasiblePoint,  // every point tried was infeasible; `optimum` is meaningless
    Interrupted,      // stopped from outside; `optimum` is the best feasible point so far, if any
  };
  Status status = Status::NoFeasiblePoint;
  bool anyFeasible = false;
  Point start;
  Point optimum;                   // at exactly its texts
  std::vector<double> resolution;  // per varied parameter: the optimum's texts are good to +- this
  // Per varied parameter: -1 when the optimum lies on FROM (within its
  // resolution), +1 on TO, 0 inside.
  std::vector<int> onBound;
  // The optimum with its values as the report's input section prints them
  // (e.g. 2 decimals for Lend1); empty when those texts are the optimum's own.
  std::optional<Point> reportRounded;
  int evaluations = 0;
  int infeasible = 0;
  double seconds = 0;
};

// Texts of the varied parameters that put the value `value` with its
// resolution `plusMinus`: the value rounded to the decimal place of
// plusMinus, written with no more digits than needed.
std::string ResolvedText(double value, double plusMinus);

// The optimum's values rounded as the report's input section prints them.
std::vector<std::string> ReportTexts(const FieldTexts& texts, const std::vector<VariedParameter>& varied);

// Runs the search.  `base` holds every text, the varied parameters' starting
// values included; the caller has checked that they are numbers within their
// bounds and that each FROM < TO.
Result Optimise(const FieldTexts& base, const std::vector<VariedParameter>& varied, const Settings& settings,
                const Evaluator& evaluate, const Callbacks& callbacks = {});

}  // namespace tarnivel::optimise
