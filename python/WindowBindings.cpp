#include "python/WindowBindings.h"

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

// The points' melts, checked, each written into its point's melt columns; the
// base texts of the window get the materials the points share.
std::vector<CaseChoice> WindowMelts(OperatingWindow& window, const std::vector<RowMelt>& given, const CaseChoice& call,
                                    const std::optional<double>& callTemperature, std::vector<NamedParameter> named,
                                    FieldTexts& base) {
  for (const int k : window.parameters) named.push_back({"column", k});
  const RowMelts melts = RowMeltsOf(call, callTemperature, given, named, "point");
  for (std::size_t k = 0; k < window.points.size(); ++k) {
    std::vector<std::pair<std::string, std::string>>& extras = window.points[k].extras;
    extras.clear();
    const CaseChoice& melt = melts.rows[k];
    if (melt.material.empty()) continue;
    extras.emplace_back(kWindowMaterialColumn, melt.material);
    extras.emplace_back(kWindowTemperatureColumn, melt.temperature);
  }
  if (!melts.rows.empty()) base.materials = melts.rows.front().materials;
  return melts.rows;
}

bool AnyMaterial(const std::vector<CaseChoice>& melts) {
  return std::any_of(melts.begin(), melts.end(), [](const CaseChoice& m) { return !m.material.empty(); });
}

py::dict SummaryOf(const OperatingWindow& window, const WindowSummary& s) {
  py::dict summary;
  summary["all_solved"] = s.allSolved;
  summary["worst_point"] = window.points[s.worstPoint].label;
  const auto figure = [&](double value) {
    return s.allSolved ? py::object(py::float_(value)) : py::object(py::none());
  };
  summary["worst_uniformity"] = figure(s.worstUniformity);
  summary["mean_uniformity"] = figure(s.meanUniformity);
  summary["spread"] = figure(s.spread);
  summary["max_entrance_pressure_MPa"] = figure(s.maxPressureMPa);
  return summary;
}

// The columns of tarnivel-batch --window --csv and the summary.
py::tuple WindowTable(const py::object& points, const py::object& params, std::optional<int> threads,
                      const std::string& modeName, const py::object& material,
                      const std::optional<double>& temperature) {
  const SolveMode mode = ModeOf(modeName);
  const int threadCount = ThreadCount(threads);
  const Values base = MergedValues(params, py::none());
  std::vector<RowMelt> given;
  OperatingWindow window = WindowOf(points, base, given);
  if (const int k = WindowClashParameter(window, NamedParameters(params)); k >= 0) {
    throw py::value_error("parameter " + std::string(kParameters[k].name) + " is given by params and by the window");
  }
  const CaseChoice melt = MeltOf(material, material.is_none() ? std::nullopt : temperature, NamedBy(params));
  FieldTexts texts = TextsOf(base, std::string(kDefaultResultFileName), melt);
  const std::vector<CaseChoice> melts = WindowMelts(window, given, melt, temperature, NamedBy(params), texts);
  WindowEvaluation evaluation;
  {
    py::gil_scoped_release unlocked;
    evaluation = EvaluateWindow(texts, window, mode, threadCount);
  }
  std::vector<Values> cases;
  std::array<bool, kParameterCount> named{};
  for (const int k : window.parameters) named[k] = true;
  for (const Scenario& point : window.points) {
    Values values = base;
    for (const auto& [k, text] : point.parameters) values[k] = TextToFloat(text);
    cases.push_back(values);
  }
  StudyColumns columns(cases.size(), {.mode = mode, .material = AnyMaterial(melts)});
  for (std::size_t k = 0; k < cases.size(); ++k) columns.Set(k, CaseRow{evaluation.points[k]});
  py::dict table = StudyTable(cases, named, columns, 1);
  py::dict ordered;
  ordered[Key(kCaseNumberColumn)] = table[Key(kCaseNumberColumn)];
  std::vector<std::string> labels;
  std::vector<double> weights;
  for (const Scenario& point : window.points) {
    labels.push_back(point.label);
    weights.push_back(point.weight);
  }
  ordered[Key(kWindowLabelColumn)] = ListOf(labels);
  ordered[Key(kWindowWeightColumn)] = ArrayOf(weights);
  for (const int k : window.parameters) {  // in the window's order, as the batch's columns
    const py::str name(std::string(kParameters[k].name));
    ordered[name] = table[name];
  }
  for (const auto& [key, value] : table) {
    if (!ordered.contains(key)) ordered[key] = value;
  }
  if (AnyMaterial(melts)) ordered = WithMeltColumns(ordered, 3 + window.parameters.size(), melts);
  return py::make_tuple(ordered, SummaryOf(window, evaluation.summary));
}
py::dict PointDict(const optimise::Point& p, const std::vector<optimise::VariedParameter>& varied) {
  py::dict point;
  py::dict values;
  for (std::size_t k = 0; k < varied.size(); ++k) {
    values[py::str(std::string(kParameters[varied[k].parameter].name))] = TextToFloat(p.texts[k]);
  }
  point["values"] = values;
  point["texts"] = ListOf(p.texts);
  const optimise::Evaluation& e = p.evaluation;
  point["outcome"] = std::string(OutcomeName(e.outcome));
  const auto figure = [&](double value) { return e.solved() ? py::object(py::float_(value)) : py::object(py::none()); };
  point["uniformity"] = figure(e.uniformity);
  point["entrance_pressure_MPa"] = figure(e.entrancePressureMPa);
  point["max_deviation_pct"] = figure(e.largestDeviationPct());
  point["objective"] = figure(p.objective);
  point["feasible"] = p.feasible;
  return point;
}

std::string_view StatusName(optimise::Result::Status status) {
  switch (status) {
    case optimise::Result::Status::Found:
      return "found";
    case optimise::Result::Status::NoFeasiblePoint:
      return "no-feasible-point";
    case optimise::Result::Status::Interrupted:
      return "interrupted";
  }
  return "found";
}

py::dict ResultDict(const optimise::Result& r, const std::vector<optimise::VariedParameter>& varied) {
  py::dict result;
  result["status"] = std::string(StatusName(r.status));
  result["start"] = PointDict(r.start, varied);
  result["optimum"] = r.anyFeasible ? py::object(PointDict(r.optimum, varied)) : py::object(py::none());
  result["evaluations"] = r.evaluations;
  result["infeasible"] = r.infeasible;
  return result;
}

py::dict DesignDict(const OperatingWindow& window, const optimise::WindowDesign& d,
                    const std::vector<optimise::VariedParameter>& varied) {
  py::dict design;
  py::dict values;
  for (std::size_t k = 0; k < varied.size(); ++k) {
    values[py::str(std::string(kParameters[varied[k].parameter].name))] = TextToFloat(d.texts[k]);
  }
  design["values"] = values;
  design.attr("update")(SummaryOf(window, d.evaluation.summary));
  return design;
}

// The trace of every die tried: the columns of tarnivel-batch --optimise --csv
// that the Python trace has.
struct Trace {
  Trace(SolveMode mode, const OperatingWindow* overWindow, bool material)
      : window(overWindow), figures(0, optimise::TraceShape(mode, overWindow != nullptr, false, material), true) {}

  const OperatingWindow* window;
  std::vector<long long> number;
  std::vector<std::vector<double>> values;
  StudyColumns figures;

  void Add(const optimise::Point& p) {
    number.push_back(p.number);
    values.emplace_back();
    for (const std::string& text : p.texts) values.back().push_back(TextToFloat(text));
    figures.Add(optimise::TraceRowOf(p, window));
  }

  py::dict Table(const std::vector<optimise::VariedParameter>& varied) const {
    py::dict table;
    table[Key(kCaseNumberColumn)] = ArrayOf(number);
    for (std::size_t k = 0; k < varied.size(); ++k) {
      std::vector<double> column;
      for (const std::vector<double>& v : values) column.push_back(v[k]);
      table[py::str(std::string(kParameters[varied[k].parameter].name))] = ArrayOf(column);
    }
    figures.AddTo(table);
    return table;
  }
};

py::dict OptimiseRun(const py::dict& vary, const py::object& params, const py::object& points,
                     const std::optional<std::string>& objectiveName, std::optional<double> maxPressure,
                     std::optional<int> maxEvaluations, std::optional<int> threads, const std::string& modeName,
                     const py::object& material, const std::optional<double>& temperature) {
  const SolveMode solveMode = ModeOf(modeName);
  const Values base = MergedValues(params, py::none());
  const bool overWindow = !points.is_none();
  std::vector<NamedParameter> named = NamedBy(params, vary);
  const CaseChoice melt = MeltOf(material, material.is_none() && overWindow ? std::nullopt : temperature, named);
  FieldTexts texts = TextsOf(base, std::string(kDefaultResultFileName), melt);
  std::optional<OperatingWindow> window;
  std::vector<CaseChoice> melts{melt};
  if (overWindow) {
    std::vector<RowMelt> given;
    window = WindowOf(points, base, given);
    melts = WindowMelts(*window, given, melt, temperature, named, texts);
  }

  std::vector<optimise::VariedParameter> varied;
  for (const auto& [key, range] : vary) {
    const py::tuple t = py::cast<py::tuple>(range);
    if (t.size() != 2) throw py::value_error("a varied parameter's range is (FROM, TO)");
    optimise::VariedParameter v;
    v.parameter = ParameterIndex(key);
    v.from = ParameterValue(v.parameter, t[0]);
    v.to = ParameterValue(v.parameter, t[1]);
    const std::string name(kParameters[v.parameter].name);
    if (!(v.from < v.to)) throw py::value_error(name + ": FROM must be below TO");
    if (!optimise::IsSearchableRange(v.from, v.to)) {
      throw py::value_error(name + ": the range " + FormatNumber(v.from) + ":" + FormatNumber(v.to) +
                            " is too wide to be searched");
    }
    const std::string outside = optimise::StartOutsideBounds(FormatNumber(base[v.parameter]), v);
    if (!outside.empty()) throw py::value_error(outside);
    if (window &&
        std::find(window->parameters.begin(), window->parameters.end(), v.parameter) != window->parameters.end()) {
      throw py::value_error("parameter " + name + " is varied and given by the window");
    }
    varied.push_back(v);
  }
  if (varied.empty()) throw py::value_error("vary names no parameter");

  optimise::Settings settings;
  settings.objective = objectiveName ? ObjectiveOf(*objectiveName, overWindow) : optimise::DefaultObjective(overWindow);
  if (maxPressure && !(*maxPressure > 0)) throw py::value_error("max_pressure must be above 0 MPa");
  settings.maxPressureMPa = maxPressure;
  settings.maxEvaluations =
      maxEvaluations.value_or(overWindow ? optimise::kDefaultWindowEvaluations : optimise::kDefaultMaxEvaluations);
  if (settings.maxEvaluations < optimise::kMinEvaluations) {
    throw py::value_error("max_evaluations must be at least " + std::to_string(optimise::kMinEvaluations));
  }
  settings.threads = ThreadCount(threads);
  settings.resolution = optimise::ResolutionOf(solveMode);

  Trace trace(solveMode, window ? &*window : nullptr, AnyMaterial(melts));
  optimise::Callbacks callbacks;
  callbacks.onEvaluation = [&](const optimise::Point& p) { trace.Add(p); };
  py::dict result;
  if (overWindow) {
    optimise::WindowOptimisation run;
    {
      py::gil_scoped_release unlocked;
      run = optimise::OptimiseOverWindow(texts, *window, varied, settings, solveMode, optimise::kDefaultMaxEvaluations,
                                         callbacks);
    }
    result = ResultDict(run.window, varied);
    result["single_point"] = ResultDict(run.single, varied);
    result["start_over_window"] = DesignDict(*window, run.start, varied);
    result["single_point_optimum_over_window"] =
        run.singleOptimum.found ? py::object(DesignDict(*window, run.singleOptimum, varied)) : py::object(py::none());
    result["window_optimum_over_window"] =
        run.windowOptimum.found ? py::object(DesignDict(*window, run.windowOptimum, varied)) : py::object(py::none());
  } else {
    optimise::Result run;
    {
      py::gil_scoped_release unlocked;
      run = optimise::Optimise(texts, varied, settings, optimise::CaseEvaluator(solveMode), callbacks);
    }
    result = ResultDict(run, varied);
  }
  result["trace"] = trace.Table(varied);
  return result;
}

}  // namespace

// A window from a path (read as tarnivel-batch --window reads it) or from an
// iterable of dicts: parameter names, and "label" and "weight".  Every point
// names the same parameters, those any point names: a point that leaves one
// out takes the base value of it.
OperatingWindow WindowOf(const py::handle& points, const Values& base, std::vector<RowMelt>& melts) {
  if (py::isinstance<py::str>(points) || py::hasattr(points, "__fspath__")) {
    const std::string path = py::str(py::module_::import("os").attr("fspath")(points));
    OperatingWindow window = ReadOperatingWindow(path);
    if (!window.ok()) {
      PyErr_SetString(window.unreadable ? PyExc_OSError : PyExc_ValueError, window.error.c_str());
      throw py::error_already_set();
    }
    for (const Scenario& point : window.points) {  // the melt columns, checked by WindowMelts
      RowMelt melt;
      for (const auto& [name, text] : point.extras) {
        if (name == kWindowMaterialColumn) melt.material = py::str(text);
        if (name == kWindowTemperatureColumn) melt.temperature = text;
      }
      melts.push_back(melt);
    }
    return window;
  }
  OperatingWindow window;
  std::vector<py::dict> rows;
  for (const py::handle item : points) {
    if (!py::isinstance<py::dict>(item)) throw py::type_error("each point of a window is a dict");
    const py::dict row = py::reinterpret_borrow<py::dict>(item);
    for (const auto& [key, value] : row) {
      const std::string name = py::str(key);
      if (name == kWindowMaterialColumn || name == kWindowTemperatureColumn) continue;  // the point's melt
      if (name == kWindowLabelColumn || name == kWindowWeightColumn) {
        window.labelled = window.labelled || name == kWindowLabelColumn;
        window.weighted = window.weighted || name == kWindowWeightColumn;
        continue;
      }
      const int k = ParameterIndex(key);  // the columns in the order the points first name them, as in a file
      if (std::find(window.parameters.begin(), window.parameters.end(), k) == window.parameters.end()) {
        window.parameters.push_back(k);
      }
    }
    rows.push_back(row);
  }
  if (rows.empty()) throw py::value_error("a window needs at least one point");
  for (std::size_t n = 0; n < rows.size(); ++n) {
    const py::dict& row = rows[n];
    Scenario point;
    point.label = row.contains(kWindowLabelColumn.data()) ? std::string(py::str(row[kWindowLabelColumn.data()]))
                                                          : std::to_string(n + 1);
    if (row.contains(kWindowWeightColumn.data())) {
      const double w = PyFloat_AsDouble(row[kWindowWeightColumn.data()].ptr());
      if (PyErr_Occurred()) {
        PyErr_Clear();
        throw py::type_error("the weight of point " + point.label + " must be a number");
      }
      if (!std::isfinite(w) || !(w > 0)) {
        throw py::value_error("the weight of point " + point.label + " must be a positive number, not " +
                              FormatNumber(w));
      }
      point.weight = w;
    }
    for (const int k : window.parameters) {
      const py::str key(std::string(kParameters[k].name));
      const double value = row.contains(key) ? ParameterValue(k, row[key]) : base[k];
      point.parameters.emplace_back(k, FormatNumber(value));
    }
    py::dict melt;
    for (const std::string_view column : {kWindowMaterialColumn, kWindowTemperatureColumn}) {
      if (row.contains(column.data())) melt[column.data()] = row[column.data()];
    }
    melts.push_back(TakeRowMelt(melt));
    window.points.push_back(std::move(point));
  }
  return window;
}

optimise::Objective ObjectiveOf(const std::string& name, bool window) {
  const std::optional<optimise::Objective> objective = optimise::ParseObjective(name);
  if (objective && optimise::IsWindowObjective(*objective) == window) return *objective;
  throw py::value_error("objective \"" + name + "\" is not one of " +
                        (window ? "\"worst-uniformity\", \"mean-uniformity\" (with a window)"
                                : "\"uniformity\", \"max-deviation\" (without a window)"));
}

void BindWindows(py::module_& m) {
  m.def("window_table", &WindowTable, py::arg("points"), py::arg("params") = py::none(), py::kw_only(),
        py::arg("threads") = py::none(), py::arg("mode") = DefaultModeName(RunKind::Window),
        py::arg("material") = py::none(), py::arg("temperature") = py::none(),
        "The columns of tarnivel-batch --window --csv and the window's summary (see tarnivel.window).");
  m.def("optimise_run", &OptimiseRun, py::arg("vary"), py::arg("params") = py::none(), py::kw_only(),
        py::arg("window") = py::none(), py::arg("objective") = py::none(), py::arg("max_pressure") = py::none(),
        py::arg("max_evaluations") = py::none(), py::arg("threads") = py::none(),
        py::arg("mode") = DefaultModeName(RunKind::Optimisation), py::arg("material") = py::none(),
        py::arg("temperature") = py::none(), "The optimiser of tarnivel-batch --optimise (see tarnivel.optimise).");
}

}  // namespace tarnivel::python
