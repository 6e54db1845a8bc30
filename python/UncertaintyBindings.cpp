#include "python/UncertaintyBindings.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "python/Arguments.h"
#include "python/DieBodyBindings.h"
#include "python/Results.h"
#include "python/SensitivityBindings.h"
#include "python/StudyBindings.h"
#include "study/MaterialUncertainty.h"
#include "study/MeltRequest.h"
#include "study/StudyPlan.h"

namespace py = pybind11;

namespace tarnivel::python {

namespace {

// The four figures of one estimate under the names Python reads them by.
py::dict FiguresDict(const UncertaintyFigures& f) {
  py::dict d;
  d["uniformity"] = f.uniformity;
  d["uniformity_sigma"] = f.uniformitySigma;
  d["entrance_pressure_MPa"] = f.pressureMPa;
  d["entrance_pressure_sigma_MPa"] = f.pressureSigmaMPa;
  return d;
}

// The drawn laws' table: the case number, each fitted parameter's drawn value
// (in its unit), the material and temperature_C, then the study's columns, as
// tarnivel-batch --material-uncertainty --csv writes them.
py::dict SamplesTable(const MaterialUncertaintyPlan& plan, const CaseChoice& melt, const StudyColumns& columns) {
  const std::size_t n = plan.caseCount();
  py::dict table;
  std::vector<long long> cases(n);
  for (std::size_t k = 0; k < n; ++k) cases[k] = static_cast<long long>(k) + 1;
  table[Key(kCaseNumberColumn)] = ArrayOf(cases);
  std::vector<std::vector<double>> drawn(plan.fitted().size(), std::vector<double>(n));
  for (std::size_t k = 0; k < n; ++k) {
    const std::vector<double> values = plan.SampleValues(k);
    for (std::size_t i = 0; i < values.size(); ++i) drawn[i][k] = values[i];
  }
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    table[py::str(MeltParameterName(plan.fitted()[i].parameter))] = ArrayOf(drawn[i]);
  }
  columns.AddTo(table);
  return WithMeltColumns(table, 1 + drawn.size(), std::vector<CaseChoice>(n, melt));
}

// The nominal die with its sensitivities to the fitted parameters, the linear
// estimate and, with samples, the Monte Carlo: the figures
// tarnivel-batch --material-uncertainty prints.
py::dict MaterialUncertaintyRun(const Values& values, const CaseChoice& melt, std::optional<long long> samples,
                                std::uint64_t seed, SolveMode mode, int threads) {
  if (samples && (*samples < 1 || *samples > kMaxCases)) {
    throw py::value_error("samples must be 1 to " + std::to_string(kMaxCases) + ", not " + std::to_string(*samples));
  }
  const MaterialUncertaintyPlan plan(TextsOf(values, std::string(kDefaultResultFileName), melt),
                                     static_cast<std::size_t>(samples.value_or(0)), seed);
  if (!plan.error().empty()) throw py::value_error(plan.error());
  StudyColumns columns(plan.caseCount(), {.mode = mode, .dieBody = plan.usesDieBody(), .material = true});
  ColumnFilling filling(columns, threads, mode);
  MaterialUncertaintyResult result;
  {
    py::gil_scoped_release unlocked;
    result = RunMaterialUncertainty(plan, filling.settings());
  }
  filling.ThrowIfInterrupted();
  if (!result.nominal.ok()) RaiseFailure(result.nominal);
  std::vector<std::string> names;
  std::vector<bool> logarithms;
  for (const FittedParameter& p : plan.fitted()) {
    names.emplace_back(MeltParameterName(p.parameter));
    logarithms.push_back(p.logarithm);
  }
  py::dict d;
  d["parameters"] = ListOf(names);
  d["fitted_as_logarithm"] = py::cast(logarithms);
  d["linear_estimate"] = FiguresDict(result.linear);
  d["monte_carlo"] = result.monteCarlo ? py::object(FiguresDict(*result.monteCarlo)) : py::object(py::none());
  d["samples"] = plan.caseCount();
  d["solved"] = result.solved;
  d["seed"] = seed;
  d["mode"] = std::string(SolveModeName(mode));
  d["table"] = plan.caseCount() > 0 ? py::object(SamplesTable(plan, melt, columns)) : py::object(py::none());
  d["warnings"] = WarningList(result.nominal.nominal.warnings);
  return d;
}

}  // namespace

void BindMaterialUncertainty(py::module_& m) {
  m.def(
      "material_uncertainty_run",
      [](const py::object& params, const py::object& material, const std::optional<double>& temperature,
         std::optional<long long> samples, std::uint64_t seed, const std::string& mode, std::optional<int> threads,
         const py::object& dieBody, const py::kwargs& overrides) {
        const Values values = MergedValues(params, overrides);
        CaseChoice melt = MeltOf(material, temperature, NamedBy(params, overrides));
        melt.body = DieBodyOf(dieBody, Concatenated(NamedIn(params), NamedIn(overrides)), {WidthOf(values)});
        return MaterialUncertaintyRun(values, melt, samples, seed, ModeOf(mode), ThreadCount(threads));
      },
      py::arg("params") = py::none(), py::kw_only(), py::arg("material"), py::arg("temperature") = py::none(),
      py::arg("samples") = py::none(), py::arg("seed") = 1, py::arg("mode"), py::arg("threads") = py::none(),
      py::arg("die_body") = py::none(),
      "The die's U and entrance pressure with one standard deviation from the material's fit, and the Monte Carlo's "
      "figures and drawn laws with samples, as tarnivel-batch --material-uncertainty.");
}

}  // namespace tarnivel::python
