#include "python/SensitivityBindings.h"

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

void RaiseFailure(const SolvedSensitivities& solved) {
  const std::string message = solved.nominal.outcome == Outcome::Converged ? solved.error : solved.nominal.message;
  PyErr_SetString(PyExc_RuntimeError, (std::string(OutcomeName(solved.nominal.outcome)) + ": " + message).c_str());
  throw py::error_already_set();
}

namespace {

// The sensitivity table of tarnivel-batch --sensitivity --csv, its rows in the same order.
py::dict SensitivityTable(const Values& values, const CaseChoice& melt) {
  const FieldTexts texts = TextsOf(values, std::string(kDefaultResultFileName), melt);
  SolvedSensitivities solved;
  {
    py::gil_scoped_release unlocked;
    solved = SolveWithSensitivities(texts);
  }
  if (!solved.ok()) RaiseFailure(solved);
  std::vector<ParameterSensitivity> rows = solved.sensitivities->parameters;
  SortByEffect(rows);
  std::vector<std::string> names;
  std::vector<double> value, dU, dP1, eU, eP1;
  for (const ParameterSensitivity& r : rows) {
    names.push_back(r.name);
    value.push_back(r.value);
    dU.push_back(r.dU);
    dP1.push_back(r.dP1);
    eU.push_back(r.elasticityU);
    eP1.push_back(r.elasticityP1);
  }
  py::dict table;
  table["parameter"] = ListOf(names);
  table["value"] = ArrayOf(value);
  table["dU_dparameter"] = ArrayOf(dU);
  table["dP1_dparameter_Pa"] = ArrayOf(dP1);
  table["elasticity_U"] = ArrayOf(eU);
  table["elasticity_P1"] = ArrayOf(eP1);
  py::dict result;
  result["table"] = table;
  result["uniformity"] = solved.nominal.uniformity;
  result["entrance_pressure_MPa"] = solved.nominal.entrancePressureMPa;
  result["warnings"] = WarningList(solved.nominal.warnings);
  return result;
}

// A tolerance study's plan from Python's arguments, checked as the batch checks them.
// With a material, a tolerance may also name the melt temperature or a key of
// the material's law, and any DELTA may be a share of the nominal value ("5%").
TolerancePlan PlanOf(const Values& values, const py::dict& tolerances, long long samples, std::uint64_t seed,
                     const std::string& distribution, const CaseChoice& melt = {}) {
  ToleranceSettings settings;
  for (const auto& [key, delta] : tolerances) {
    Tolerance t;
    const std::string name = py::isinstance<py::str>(key) ? key.cast<std::string>() : std::string();
    if (!melt.material.empty() && FindParameter(name) < 0) {
      if (name == "temperature") t.parameter = kTemperatureColumn;
      for (int p = static_cast<int>(MeltParameter::Eta0); p < static_cast<int>(MeltParameter::Temperature); ++p) {
        if (MeltParameterName(static_cast<MeltParameter>(p)) == name)
          t.parameter = MeltColumn(static_cast<MeltParameter>(p));
      }
    }
    // A thermal file's number (wall_C_3, inlet_temperature_C), with a thermal file.
    if (melt.thermal && t.parameter < 0 && FindThermalParameter(name) >= 0) {
      t.parameter = kFirstThermalColumn + FindThermalParameter(name);
    }
    if (t.parameter < 0) t.parameter = ParameterIndex(key);
    if (py::isinstance<py::str>(delta) && !delta.cast<std::string>().empty() &&
        delta.cast<std::string>().back() == '%') {
      const std::string text = delta.cast<std::string>();
      const std::optional<double> share = TryTextToFloat(text.substr(0, text.size() - 1), '.');
      if (!share || !(*share >= 0.0)) {
        std::string problem = "the tolerance of " + name + " is a number or a percentage (\"5%\"), not \"";
        problem += text;
        problem += "\"";
        throw py::value_error(problem);
      }
      t.relative = *share / 100.0;
    } else {
      t.delta = t.parameter < kParameterCount ? ParameterValue(t.parameter, delta) : py::cast<double>(delta);
      if (!(t.delta >= 0.0)) {
        throw py::value_error("the tolerance of " + name + " must be at least 0, not " + FormatNumber(t.delta));
      }
    }
    settings.tolerances.push_back(t);
  }
  if (settings.tolerances.empty()) throw py::value_error("tolerances name no parameter");
  if (samples < 1 || samples > kMaxCases) {
    throw py::value_error("samples must be 1 to " + std::to_string(kMaxCases) + ", not " + std::to_string(samples));
  }
  settings.samples = static_cast<std::size_t>(samples);
  settings.seed = seed;
  const std::optional<ToleranceDistribution> d = ParseDistribution(distribution);
  if (!d) throw py::value_error("unknown distribution \"" + distribution + "\"; they are \"uniform\" and \"normal\"");
  settings.distribution = *d;
  TolerancePlan plan(TextsOf(values, std::string(kDefaultResultFileName), melt), std::move(settings));
  if (!plan.error().empty()) throw py::value_error(plan.error());
  return plan;
}

// A tolerance's name in the tables: the parameter's, "temperature_C" or the law's key.
std::string ToleranceName(const Tolerance& t) { return std::string(ColumnName(t.parameter)); }

// Samples start <= k < stop of the study, each a dict of the varied parameters.
py::list ToleranceCases(const TolerancePlan& plan, std::size_t start, std::optional<std::size_t> stop) {
  const std::size_t end = std::min(stop.value_or(plan.caseCount()), plan.caseCount());
  py::list cases;
  for (std::size_t k = start; k < end; ++k) {
    py::dict values;
    for (std::size_t t = 0; t < plan.settings().tolerances.size(); ++t) {
      values[py::str(ToleranceName(plan.settings().tolerances[t]))] = plan.SampleValue(t, k);
    }
    cases.append(values);
  }
  return cases;
}

py::dict SummaryDict(const ToleranceStudyResult& result) {
  const ToleranceSummary& s = *result.summary;
  const auto figures = [&s](const ToleranceFigures& f) {
    py::dict d;
    d["uniformity_min"] = f.uniformityMin;
    d["uniformity_p1"] = f.uniformityP1;
    d["uniformity_p5"] = f.uniformityP5;
    d["uniformity_p50"] = f.uniformityP50;
    d["entrance_pressure_MPa_p99"] = f.pressureP99;
    d["entrance_pressure_MPa_max"] = f.pressureMax;
    d["share_below"] = s.minUniformity
                           ? py::object(py::float_(static_cast<double>(f.below) / static_cast<double>(s.samples)))
                           : py::object(py::none());
    return d;
  };
  py::dict d;
  d["monte_carlo"] = figures(s.monteCarlo);
  d["linear_estimate"] = figures(s.linear);
  d["samples"] = s.samples;
  d["solved"] = s.solved;
  d["nominal_uniformity"] = result.nominal.nominal.uniformity;
  d["nominal_entrance_pressure_MPa"] = result.nominal.nominal.entrancePressureMPa;
  d["nominal_warnings"] = WarningList(result.nominal.nominal.warnings);
  return d;
}

// The whole study in this process: the samples' table and the summary.
py::tuple ToleranceStudyHere(const TolerancePlan& plan, std::optional<double> minUniformity, SolveMode mode,
                             int threads) {
  StudyColumns columns(plan.caseCount(),
                       {.mode = mode, .material = plan.usesMaterial(), .thermal = plan.base().thermal != nullptr});
  ColumnFilling filling(columns, threads, mode);
  const StudySettings& settings = filling.settings();
  ToleranceStudyResult result;
  {
    py::gil_scoped_release unlocked;
    result = RunToleranceStudy(plan, settings, minUniformity);
  }
  filling.ThrowIfInterrupted();
  if (!result.nominal.ok()) RaiseFailure(result.nominal);
  std::vector<Values> cases(plan.caseCount());
  std::array<bool, kParameterCount> named{};
  for (std::size_t k = 0; k < cases.size(); ++k) {
    for (int p = 0; p < kParameterCount; ++p) cases[k][p] = TextToFloat(plan.base().parameters[p]);
    for (std::size_t t = 0; t < plan.settings().tolerances.size(); ++t) {
      const int p = plan.settings().tolerances[t].parameter;
      if (p < kParameterCount) cases[k][p] = plan.SampleValue(t, k);
    }
  }
  for (const Tolerance& t : plan.settings().tolerances) {
    if (t.parameter < kParameterCount) named[t.parameter] = true;
  }
  py::dict table = StudyTable(cases, named, columns, 1);
  // The melt's drawn values, after the die's (the dict keeps its order: moved to the front's end).
  py::dict ordered;
  ordered[Key(kCaseNumberColumn)] = table[Key(kCaseNumberColumn)];
  for (int p = 0; p < kParameterCount; ++p) {
    if (named[p]) ordered[py::str(std::string(kParameters[p].name))] = table[py::str(std::string(kParameters[p].name))];
  }
  for (std::size_t t = 0; t < plan.settings().tolerances.size(); ++t) {
    const Tolerance& tolerance = plan.settings().tolerances[t];
    if (tolerance.parameter < kParameterCount) continue;
    std::vector<double> column(cases.size());
    for (std::size_t k = 0; k < cases.size(); ++k) column[k] = plan.SampleValue(t, k);
    ordered[py::str(ToleranceName(tolerance))] = ArrayOf(column);
  }
  for (const auto& [key, value] : table) {
    if (!ordered.contains(key)) ordered[key] = value;
  }
  return py::make_tuple(ordered, SummaryDict(result));
}

// The summary of samples solved elsewhere (a Dask cluster), from their
// columns: the nominal die is solved here for the linear estimate.
py::dict ToleranceSummaryOf(const TolerancePlan& plan, std::optional<double> minUniformity, const py::object& table) {
  const auto column = [&table](const CaseColumnInfo& c) { return py::list(table[Key(c.name)]); };
  const auto outcomes = column(CaseColumnNamed("outcome")).cast<std::vector<std::string>>();
  const auto uniformity = column(CaseColumnNamed("uniformity")).cast<std::vector<double>>();
  const auto pressure = column(CaseColumnNamed("entrance_pressure_MPa")).cast<std::vector<double>>();
  if (outcomes.size() != plan.caseCount() || uniformity.size() != outcomes.size() ||
      pressure.size() != outcomes.size()) {
    throw py::value_error("the samples' columns must have one entry per sample");
  }
  std::vector<ToleranceSample> samples(outcomes.size());
  for (std::size_t k = 0; k < samples.size(); ++k) {
    samples[k].solved = outcomes[k] == OutcomeName(Outcome::Converged);
    if (samples[k].solved) {
      samples[k].uniformity = uniformity[k];
      samples[k].entrancePressureMPa = pressure[k];
    }
  }
  ToleranceStudyResult result;
  {
    py::gil_scoped_release unlocked;
    result.nominal = SolveWithSensitivities(plan.base(), ToleranceParameters(plan.settings()));
  }
  if (!result.nominal.ok()) RaiseFailure(result.nominal);
  result.summary = SummariseTolerance(plan, samples, *result.nominal.sensitivities, minUniformity);
  return SummaryDict(result);
}

py::list ParameterTable() {
  py::list table;
  for (int k = 0; k < kParameterCount; ++k) {
    py::dict row;
    row["name"] = std::string(kParameters[k].name);
    row["unit"] = std::string(kParameters[k].unit);
    row["meaning"] = std::string(kParameters[k].meaning);
    row["default"] = TextToFloat(kParameters[k].defaultText);
    row["locked"] = !kParameters[k].enabled;
    table.append(row);
  }
  return table;
}

}  // namespace

void BindParameterTable(py::module_& m) {
  m.def("parameter_table", &ParameterTable,
        "Name, unit, meaning, default value and whether the window locks it, for each parameter in canonical order.");
}

void BindSensitivities(py::module_& m) {
  m.def(
      "sensitivity_table",
      [](const py::object& params, const py::object& material, const std::optional<double>& temperature,
         const py::object& dieBody, const py::object& thermal, const py::kwargs& overrides) {
        const Values values = MergedValues(params, overrides);
        CaseChoice melt = MeltOf(material, temperature, NamedBy(params, overrides));
        melt.body = DieBodyOf(dieBody, Concatenated(NamedIn(params), NamedIn(overrides)), {WidthOf(values)});
        ThermalOf(thermal, temperature, melt);
        return SensitivityTable(values, melt);
      },
      py::arg("params") = py::none(), py::kw_only(), py::arg("material") = py::none(),
      py::arg("temperature") = py::none(), py::arg("die_body") = py::none(), py::arg("thermal") = py::none(),
      "The columns of tarnivel.sensitivity() and the die's U and entrance pressure.");
  const auto planOf = [](const py::object& params, const py::dict& tolerances, long long samples, std::uint64_t seed,
                         const std::string& distribution) {
    return PlanOf(MergedValues(params, py::none()), tolerances, samples, seed, distribution);
  };
  m.def(
      "tolerance_cases",
      [planOf](const py::object& params, const py::dict& tolerances, long long samples, std::uint64_t seed,
               const std::string& distribution, std::size_t start, std::optional<std::size_t> stop) {
        return ToleranceCases(planOf(params, tolerances, samples, seed, distribution), start, stop);
      },
      py::arg("params"), py::arg("tolerances"), py::arg("samples"), py::arg("seed"), py::arg("distribution"),
      py::kw_only(), py::arg("start") = 0, py::arg("stop") = py::none(),
      "Samples start <= k < stop of a tolerance study, each a dict of the varied parameters' values.");
  m.def(
      "tolerance_study_here",
      [](const py::object& params, const py::dict& tolerances, long long samples, std::uint64_t seed,
         const std::string& distribution, std::optional<double> minUniformity, const std::string& mode,
         std::optional<int> threads, const py::object& material, const std::optional<double>& temperature,
         const py::object& thermal) {
        const SolveMode solveMode = ModeOf(mode);
        std::vector<NamedParameter> named = NamedBy(params);
        for (const NamedParameter& n : NamedBy(tolerances)) {
          if (n.parameter >= 0) named.push_back({"tolerance", n.parameter});
        }
        CaseChoice melt = MeltOf(material, temperature, named);
        ThermalOf(thermal, temperature, melt);
        return ToleranceStudyHere(
            PlanOf(MergedValues(params, py::none()), tolerances, samples, seed, distribution, melt), minUniformity,
            solveMode, ThreadCount(threads));
      },
      py::arg("params"), py::arg("tolerances"), py::arg("samples"), py::arg("seed"), py::arg("distribution"),
      py::arg("min_uniformity"), py::arg("mode"), py::arg("threads"), py::kw_only(), py::arg("material") = py::none(),
      py::arg("temperature") = py::none(), py::arg("thermal") = py::none(),
      "A tolerance study in this process: (the samples' columns, the summary).");
  m.def(
      "tolerance_summary",
      [planOf](const py::object& params, const py::dict& tolerances, long long samples, std::uint64_t seed,
               const std::string& distribution, std::optional<double> minUniformity, const py::object& table) {
        return ToleranceSummaryOf(planOf(params, tolerances, samples, seed, distribution), minUniformity, table);
      },
      py::arg("params"), py::arg("tolerances"), py::arg("samples"), py::arg("seed"), py::arg("distribution"),
      py::arg("min_uniformity"), py::arg("table"),
      "The summary of a tolerance study from its samples' table (the outcome, uniformity and entrance_pressure_MPa "
      "columns of tarnivel.study).");
}

}  // namespace tarnivel::python
