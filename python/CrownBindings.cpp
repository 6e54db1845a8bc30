/*
 * Runs the crown search for Python and returns its designs, crowned die body and trace as one
 * dict. CrownRun turns the arguments into a request, an optional operating window and the texts of
 * the base case, and refuses bad ones with ValueError before the search starts. The search runs
 * without the interpreter lock; its callback takes the lock back to add each crown to a
 * CrownTrace, which becomes a table once the search has ended.
 */
#include "python/CrownBindings.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "optimise/CrownOptimiser.h"
#include "optimise/LipSettings.h"
#include "optimise/WindowOptimiser.h"
#include "python/Arguments.h"
#include "python/DieBodyBindings.h"
#include "python/MaterialBindings.h"
#include "python/Results.h"
#include "python/StudyBindings.h"
#include "python/WindowBindings.h"
#include "report/DataFile.h"
#include "report/DieBodyFile.h"
#include "report/LipFile.h"
#include "report/MaterialFile.h"
#include "report/Report.h"
#include "report/ResultColumns.h"
#include "report/ThermalFile.h"
#include "solver/FieldTexts.h"
#include "solver/NumberText.h"
#include "study/Calculation.h"
#include "study/CaseMaterial.h"
#include "study/CaseRow.h"
#include "study/CsvText.h"
#include "study/MeltRequest.h"
#include "study/MeltWarnings.h"
#include "study/OperatingWindow.h"
#include "study/ResultCurve.h"
#include "study/RunKind.h"
#include "study/SensitivityStudy.h"
#include "study/Study.h"
#include "study/StudyCsv.h"
#include "study/StudyPlan.h"
#include "study/ToleranceStudy.h"
#include "study/WorkerPool.h"

namespace py = pybind11;

namespace tarnivel::python {

namespace {

// An unsolved design has only its solved flag and message, so a reader must look at solved before
// asking for the figures.
py::dict CrownDesignDict(const optimise::CrownDesign& d) {
  py::dict design;
  design["solved"] = d.solved;
  design["message"] = d.message;
  if (!d.solved) return design;
  design["worst_uniformity"] = d.worstUniformity;
  design["mean_uniformity"] = d.meanUniformity;
  design["max_entrance_pressure_MPa"] = d.maxPressureMPa;
  design["largest_opening_slot1_um"] = d.largestOpeningUm[0];
  design["largest_opening_slot2_um"] = d.largestOpeningUm[1];
  return design;
}

// Every crown tried: its number, its control points' gaps, then a trace's columns.
struct CrownTrace {
  // The names come from the same request the search gets, and Table relies on each crown's gaps
  // following their order.
  CrownTrace(const optimise::CrownRequest& request, const OperatingWindow* over)
      : names(optimise::CrownPointNames(request)),
        window(over),
        figures(0, optimise::TraceShape(SolveMode::Precise, over != nullptr, true)) {}
  std::vector<std::string> names;
  // Borrowed, and null without an operating window; the window must outlive the trace.
  const OperatingWindow* window;
  std::vector<long long> number;
  std::vector<std::vector<double>> gaps;
  StudyColumns figures;

  // The three containers grow together, so the same position in each belongs to the same crown.
  void Add(const optimise::CrownDie& die) {
    number.push_back(die.number);
    gaps.push_back(die.gapsCm);
    figures.Add(optimise::TraceRowOf(die.point, window));
  }
  py::dict Table() const {
    py::dict table;
    table[Key(kCaseNumberColumn)] = ArrayOf(number);
    // The gaps are stored crown by crown and turned here into one column per control point: 3
    // crowns with 5 points give 5 columns of 3 values.
    for (std::size_t j = 0; j < names.size(); ++j) {
      std::vector<double> column;
      for (const std::vector<double>& g : gaps) column.push_back(g[j]);
      table[py::str(names[j])] = ArrayOf(column);
    }
    figures.AddTo(table);
    return table;
  }
};

py::dict CrownRun(const std::string& slot, const py::object& params, const py::object& dieBody,
                  const py::object& points, double rangeUm, bool freeMean, const std::optional<std::string>& objective,
                  std::optional<double> maxPressure, std::optional<int> maxEvaluations) {
  const Values base = MergedValues(params, py::none());
  const bool overWindow = !points.is_none();
  std::optional<OperatingWindow> window;
  if (overWindow) {
    std::vector<RowMelt> melts;
    window = WindowOf(points, base, melts);
    // WindowOf hands back each point's own melt, but this search passes on only a die body, so a
    // point that names a melt is refused rather than ignored.
    for (const RowMelt& melt : melts) {
      if (!melt.material.is_none() || melt.temperature) {
        throw py::value_error("optimise_crown's window points take no material or temperature of their own");
      }
    }
  }
  optimise::CrownRequest request;
  // The parser fills the request and returns an error text, empty on success. The fields below are
  // set after it.
  if (const std::string error = optimise::ParseCrownSlot(slot, request); !error.empty()) throw py::value_error(error);
  request.rangeUm = rangeUm;
  request.freeMean = freeMean;
  // The default objective depends on whether there is a window, and so does the check of a named
  // one.
  request.objective = objective ? ObjectiveOf(*objective, overWindow) : optimise::DefaultObjective(overWindow);
  // Written as a negated comparison so that NaN, for which every comparison is false, is refused
  // as well.
  if (maxPressure && !(*maxPressure > 0)) throw py::value_error("max_pressure must be above 0 MPa");
  request.maxPressureMPa = maxPressure;
  request.maxEvaluations = maxEvaluations.value_or(optimise::kDefaultCrownEvaluations);
  if (request.maxEvaluations < 1) throw py::value_error("max_evaluations must be at least 1");
  // Only the die body is filled in, so the texts carry no material and the melt is that of the
  // parameters.
  CaseChoice choice;
  std::vector<double> widths{WidthOf(base)};
  // MergedValues has already refused unknown names in params, so these indices are valid. The
  // window's parameters join them because the die body must be checked against whatever the points
  // vary too.
  std::vector<int> named = NamedIn(params);
  if (window) named.insert(named.end(), window->parameters.begin(), window->parameters.end());
  choice.body = DieBodyOf(dieBody, named, widths);
  const FieldTexts texts = TextsOf(base, std::string(kDefaultResultFileName), choice);
  if (const std::string problem = optimise::CrownRequestProblem(request, texts, overWindow); !problem.empty()) {
    throw py::value_error(problem);
  }
  CrownTrace trace(request, window ? &*window : nullptr);
  optimise::CrownResult run;
  {
    // Other Python threads can run during the search, so nothing inside this block may touch
    // Python objects without taking the lock, as the callback does. The result is declared outside
    // because its dict is built after the lock is held again.
    py::gil_scoped_release unlocked;
    run = optimise::OptimiseCrown(texts, window ? &*window : nullptr, request, [&](const optimise::CrownDie& die) {
      py::gil_scoped_acquire locked;
      trace.Add(die);
    });
  }
  py::dict result;
  result["found"] = run.found;
  result["stop_reason"] = run.stopReason;
  result["x_cm"] = run.xCm;
  result["nominal_cm"] = run.nominalCm;
  result["gaps_cm"] = run.gapsCm;
  result["evaluations"] = run.evaluations;
  result["solves"] = run.solves;
  result["rigid"] = CrownDesignDict(run.rigid);
  result["uncrowned"] = CrownDesignDict(run.uncrowned);
  result["crowned"] = CrownDesignDict(run.crowned);
  // Without a crown found this is None. Otherwise the new body is named after the given one:
  // "body.txt" becomes "body.txt (crowned)".
  result["die_body"] =
      run.found ? py::cast(DieBodyValue{choice.body.file + " (crowned)", run.body}) : py::object(py::none());
  result["trace"] = trace.Table();
  return result;
}

}  // namespace

// Everything after params is keyword-only, and die_body has no default, so a call that leaves it
// out is a TypeError.
void BindCrown(py::module_& m) {
  m.def("optimise_crown_run", &CrownRun, py::arg("slot"), py::arg("params") = py::none(), py::kw_only(),
        py::arg("die_body"), py::arg("window") = py::none(), py::arg("crown_range") = optimise::kDefaultCrownRangeUm,
        py::arg("free_mean") = false, py::arg("objective") = py::none(), py::arg("max_pressure") = py::none(),
        py::arg("max_evaluations") = py::none(), "The crown search of tarnivel-batch --optimise-crown.");
}

}  // namespace tarnivel::python
