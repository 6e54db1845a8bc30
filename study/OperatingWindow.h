// --window FILE.csv: the operating window of a die, the points (scenarios) it
// must run well at.  One row per point: columns named by parameter (as --set
// and --cases name them), optionally the point's melt (a material file and
// a melt temperature), an optional weight (default 1) and label.  The
// points are solved each on its own and summarised by the worst uniformity,
// the weighted mean and the spread; the batch front end, the robust optimiser
// and the Python module all evaluate a window through here.
#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "solver/FieldTexts.h"
#include "solver/PreciseSolver.h"
#include "study/CaseRow.h"
#include "study/Study.h"

namespace tarnivel {

// One operating point.  Its parameters replace the base texts; settings that
// are not among the 21 parameters (a material, a melt temperature) are kept
// by name in `extras` and applied by ScenarioTexts and SolveScenario, the
// only places that turn a point into a die, so that they can join without a
// change to the reader's callers.
struct Scenario {
  std::string label;
  double weight = 1;
  std::vector<std::pair<int, std::string>> parameters;      // index into kParameters, text (a number)
  std::vector<std::pair<std::string, std::string>> extras;  // column name, text
};

struct OperatingWindow {
  std::string error;                // empty when the file was read
  bool unreadable = false;          // the error is that the file cannot be read at all
  std::vector<int> parameters;      // the parameter columns, in file order (indices into kParameters)
  std::vector<std::string> extras;  // the melt columns, material and temperature, in file order
  bool labelled = false;            // a label column was given (else the labels are the point numbers)
  bool weighted = false;            // a weight column was given
  std::vector<Scenario> points;

  bool ok() const { return error.empty(); }
};

// The columns that are not parameters: kWindowLabelColumn and
// kWindowWeightColumn (study/CaseRow.h), and those of a point's melt: a
// material file, its path relative to the window file's folder as a --cases
// file's material column is, and the melt temperature in deg C.
inline constexpr std::string_view kWindowMaterialColumn = "material";
inline constexpr std::string_view kWindowTemperatureColumn = "temperature";

// Whether the window has the column `name` among its melt columns.
bool WindowHasColumn(const OperatingWindow& window, std::string_view name);

// Whether the points of a window over `base` are solved with material files
// (the base's or their own): then its CSV has the columns material and
// temperature_C, as a study's.
bool WindowUsesMaterial(const OperatingWindow& window, const FieldTexts& base);

// The material files the points name (paths as the reader resolved them), in
// point order.
std::vector<std::string> WindowMaterials(const OperatingWindow& window);

// Every point that names its own material file and no temperature is at
// `runTemperature` (the run's melt temperature, when one is given), or else
// at its material's reference temperature (texts.materials holds the files,
// read already); never at the base material's.  Nothing to do for a window
// with a temperature column or without a material column.
void GivePointsTheirTemperature(OperatingWindow& window, const FieldTexts& texts,
                                const std::optional<std::string>& runTemperature);

// The first line names the columns; every further line is one point.  The
// file is a list file as a --cases file is (study/ListFile.h: CSV quoting, LF
// or CR LF, blank lines skipped, the bounds), but a window is checked as it
// is read: every parameter and
// temperature cell must be a number and every weight a positive one, so that
// no point of a design study fails for a typing slip.  The error names the
// file and the line.
OperatingWindow ParseOperatingWindow(std::string_view content, const std::string& path);
OperatingWindow ReadOperatingWindow(const std::string& path);

// The texts of point `scenario`: the base texts with its parameters and its
// melt (material, temperature) replaced.
FieldTexts ScenarioTexts(const FieldTexts& base, const Scenario& scenario);

// The point's die solved on `state` (fresh: all zeros) in `mode`.
CaseResult SolveScenario(ModelState& state, const FieldTexts& base, const Scenario& scenario, SolveMode mode);

// The figures that judge a die over a window.
struct WindowSummary {
  bool allSolved = false;      // the figures below are valid only when every point solved
  std::size_t worstPoint = 0;  // the point of the lowest U (the first such); the first failed point when not all solved
  double worstUniformity = 0;
  double meanUniformity = 0;  // weighted: sum(w U) / sum(w), summed in point order
  double spread = 0;          // largest U - smallest U
  double maxPressureMPa = 0;  // the highest entrance pressure of the points
};

WindowSummary SummariseWindow(const OperatingWindow& window, const std::vector<CaseResult>& points);

struct WindowEvaluation {
  std::vector<CaseResult> points;  // in the window's order
  WindowSummary summary;
  bool complete = true;  // false when stopped from outside before every point had its result
};

// Solves the die at every point, `threads` points at a time; the results do
// not depend on `threads`.
WindowEvaluation EvaluateWindow(const FieldTexts& base, const OperatingWindow& window, SolveMode mode, int threads,
                                const std::atomic<bool>* stop = nullptr);

// The CSV of a window's evaluation over `base`: a study's columns with the
// point's label and weight after its number: case, label, weight, one column
// per parameter of the window, material and temperature_C when the window
// uses a material, then the result columns of the mode.
std::string WindowCsvHeader(const OperatingWindow& window, const FieldTexts& base, SolveMode mode);
std::string WindowCsvRow(const OperatingWindow& window, const FieldTexts& base, std::size_t k, const CaseResult& result,
                         SolveMode mode);

// The figures of several dies over one window (--points-csv): the rows of
// WindowCsvRow, each led by the die's name (kWindowDieColumn).  The window's own evaluation
// names its die kWindowDieGiven; an optimisation over the window writes the
// start, the optimum at the first point alone and the window optimum.
inline constexpr std::string_view kWindowDieGiven = "die";
inline constexpr std::string_view kWindowDieStart = "start";
inline constexpr std::string_view kWindowDiePointOptimum = "point-optimum";
inline constexpr std::string_view kWindowDieWindowOptimum = "window-optimum";
// An optimisation's dies add the texts of its `varied` parameters (indices
// into kParameters) after the result columns (DieParameterColumn), each
// die's `dimensions` in that order.
std::string WindowPointsCsvHeader(const OperatingWindow& window, const FieldTexts& base, SolveMode mode,
                                  const std::vector<int>& varied = {});
std::string WindowPointsCsvRows(const OperatingWindow& window, const FieldTexts& base, std::string_view die,
                                const std::vector<CaseResult>& points, SolveMode mode,
                                const std::vector<std::string>& dimensions = {});

// The first of the window's parameters that `alsoGiven` (--set, params= or
// another source of fixed texts) names too, or -1: a point's value would be
// overridden, or override it, without a word.
int WindowClashParameter(const OperatingWindow& window, const std::vector<int>& alsoGiven);

// That parameter as "parameter NAME is given by BY and by the window file";
// empty when there is none.
std::string WindowClash(const OperatingWindow& window, const std::vector<int>& alsoGiven, std::string_view by);

}  // namespace tarnivel
