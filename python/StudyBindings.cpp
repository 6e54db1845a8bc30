#include "python/StudyBindings.h"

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

Result Solve(const Values& values, SolveMode mode, const CaseChoice& melt) {
  Result r;
  r.values = values;
  r.melt = melt;
  auto state = std::make_shared<ModelState>();
  {
    py::gil_scoped_release unlocked;
    r.figures = SolveCase(*state, TextsOf(values, std::string(kDefaultResultFileName), melt), mode);
  }
  r.state = std::move(state);
  return r;
}

Result WriteReport(const Values& values, const std::string& path, SolveMode mode, const CaseChoice& melt) {
  auto state = std::make_shared<ModelState>();
  CalculationOutcome outcome;
  PreciseOutcome precise;
  {
    py::gil_scoped_release unlocked;
    outcome = RunCalculation(*state, TextsOf(values, path, melt), '.', mode, &precise);
  }
  if (outcome.status == Outcome::FileCanNotOpen) {
    PyErr_SetString(PyExc_OSError, (outcome.message + " (" + path + ")").c_str());
    throw py::error_already_set();
  }
  if (outcome.status == Outcome::WriteError) {
    PyErr_SetString(PyExc_OSError, outcome.message.c_str());
    throw py::error_already_set();
  }
  Result r;
  r.values = values;
  r.melt = melt;
  // A converged precise run adds its start, Newton steps and diagnostics.
  r.figures = precise.converged() ? CaseResultOf(precise, *state) : CaseResultOf(*outcome.solver, *state);
  r.figures.warnings =
      WarningsText(CaseWarnings(TextsOf(values, path, melt), r.figures.converged() ? state.get() : nullptr));
  r.state = std::move(state);
  return r;
}

py::dict ReadDataFile(const std::string& path) {
  const DataFileResult loaded = LoadDataFileByFullPath(path);
  if (!loaded.ok()) {
    // Python's own sentence, without the batch's name and reason.
    const bool unopened = loaded.status == DataFileResult::Status::CannotOpen;
    PyErr_SetString(unopened ? PyExc_OSError : PyExc_ValueError, loaded.message.c_str());
    throw py::error_already_set();
  }
  Values values{};
  for (int k = 0; k < kParameterCount; ++k) {
    try {
      values[k] = TextToFloat(loaded.values[k]);
    } catch (const ConversionError& e) {
      throw py::value_error(e.message() + " in parameter " + std::string(kParameters[k].name) + " of \"" + path + "\"");
    }
  }
  return DictOf(values);
}

py::dict Study(const py::iterable& caseList, std::optional<int> threads, const std::string& modeName,
               long long firstCase, const py::object& base, const py::object& material,
               const std::optional<double>& temperature, bool extraColumns, const py::object& dieBody,
               const py::object& thermal) {
  const SolveMode mode = ModeOf(modeName);
  const int threadCount = ThreadCount(threads);
  std::vector<Values> cases;
  std::vector<RowMelt> rowMelts;
  std::array<bool, kParameterCount> named{};
  const Values defaults = MergedValues(base, py::none());
  for (const py::handle item : caseList) {
    Values values = defaults;
    py::dict parameters = py::hasattr(item, "items") ? py::dict(py::reinterpret_borrow<py::object>(item)) : py::dict();
    if (!py::hasattr(item, "items")) Apply(values, item);  // refused with its reason
    rowMelts.push_back(TakeRowMelt(parameters));
    Apply(values, parameters);
    for (const py::handle key : parameters.attr("keys")()) named[ParameterIndex(key)] = true;
    cases.push_back(values);
  }
  std::vector<NamedParameter> inCases;
  for (int k = 0; k < kParameterCount; ++k) {
    if (named[k]) inCases.push_back({"", k});
  }
  std::vector<NamedParameter> namedHere = NamedBy(base);
  namedHere.insert(namedHere.end(), inCases.begin(), inCases.end());
  CaseChoice melt = MeltOf(material, material.is_none() ? std::nullopt : temperature, namedHere);
  ThermalOf(thermal, temperature, melt);
  std::vector<int> namedByCases = NamedIn(base);
  std::vector<double> widths;
  for (int k = 0; k < kParameterCount; ++k) {
    if (named[k]) namedByCases.push_back(k);
  }
  for (const Values& values : cases) widths.push_back(WidthOf(values));
  melt.body = DieBodyOf(dieBody, namedByCases, widths);
  const RowMelts melts = RowMeltsOf(melt, temperature, rowMelts, namedHere, "case");
  bool anyMaterial = false;
  for (const CaseChoice& m : melts.rows) anyMaterial = anyMaterial || !m.material.empty();

  StudyColumns columns(cases.size(), {.mode = mode,
                                      .extras = extraColumns,
                                      .dieBody = melt.body.body != nullptr,
                                      .material = anyMaterial,
                                      .thermal = melt.thermal != nullptr});
  ColumnFilling filling(columns, threadCount, mode);
  const StudySettings& settings = filling.settings();
  {
    py::gil_scoped_release unlocked;
    RunCases(
        cases.size(),
        [&](std::size_t k) { return TextsOf(cases[k], std::string(kDefaultResultFileName), melts.rows[k]); }, settings);
  }
  filling.ThrowIfInterrupted();
  const py::dict table = StudyTable(cases, named, columns, firstCase);
  if (!melts.own) return table;  // the call's melt alone: the columns a study with material= always had
  std::size_t parameters = 0;
  for (const bool n : named) parameters += n ? 1 : 0;
  return WithMeltColumns(table, 1 + parameters, melts.rows);
}

// The cases of tarnivel-batch's --sweep grid, start <= k < stop, each a dict
// of the swept parameters.
py::list Grid(const py::dict& axes, std::size_t start, std::optional<std::size_t> stop) {
  std::vector<SweepAxis> sweep;
  for (const auto& [key, range] : axes) {
    const py::tuple t = py::cast<py::tuple>(range);
    if (t.size() != 3) throw py::value_error("an axis is (FROM, TO, COUNT)");
    SweepAxis axis;
    axis.parameter = ParameterIndex(key);
    axis.from = ParameterValue(axis.parameter, t[0]);
    axis.to = ParameterValue(axis.parameter, t[1]);
    const long long count = t[2].cast<long long>();
    if (count < 1 || count > kMaxCases) {
      throw py::value_error("COUNT of " + std::string(kParameters[axis.parameter].name) + " must be 1 to " +
                            std::to_string(kMaxCases));
    }
    axis.count = static_cast<int>(count);
    sweep.push_back(axis);
  }
  const SweepPlan plan(FieldTexts::Defaults(), sweep);
  const std::size_t end = std::min(stop.value_or(plan.caseCount()), plan.caseCount());
  py::list cases;
  for (std::size_t k = start; k < end; ++k) {
    const std::vector<std::string> texts = plan.CaseValues(k);
    py::dict values;
    for (std::size_t a = 0; a < sweep.size(); ++a) {
      values[py::str(std::string(kParameters[sweep[a].parameter].name))] = TextToFloat(texts[a]);
    }
    cases.append(values);
  }
  return cases;
}

}  // namespace

int ThreadCount(const std::optional<int>& threads) {
  if (!threads) return DefaultThreadCount();
  if (*threads < 1) throw py::value_error("threads must be at least 1, not " + std::to_string(*threads));
  return *threads;
}
py::list ListOf(const std::vector<std::string>& texts) {
  py::list list(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) list[i] = py::str(texts[i]);
  return list;
}

py::str Key(std::string_view name) { return py::str(name.data(), name.size()); }

// `table` with the batch CSV's material and temperature_C columns of the rows'
// melts after its first `before` columns (the case number and the parameters).
py::dict WithMeltColumns(const py::dict& table, std::size_t before, const std::vector<CaseChoice>& rows) {
  std::vector<std::string> materials;
  std::vector<double> temperatures;
  for (const CaseChoice& melt : rows) {
    materials.push_back(melt.material);
    temperatures.push_back(melt.material.empty() ? std::nan("") : TextToFloat(melt.temperature));
  }
  py::dict ordered;
  std::size_t n = 0;
  for (const auto& [key, value] : table) {
    if (n++ == before) {
      ordered[Key(ColumnName(kMaterialColumn))] = ListOf(materials);
      ordered[Key(ColumnName(kTemperatureColumn))] = ArrayOf(temperatures);
    }
    ordered[key] = value;
  }
  return ordered;
}

// A list row's own melt: its "material" and "temperature" entries, taken out
// of `row` (a mapping), which keeps the parameters.
RowMelt TakeRowMelt(py::dict& row) {
  RowMelt melt;
  if (row.contains(kCaseMaterialColumn.data())) {
    melt.material = row[kCaseMaterialColumn.data()];
    PyDict_DelItemString(row.ptr(), kCaseMaterialColumn.data());
  }
  if (row.contains(kWindowTemperatureColumn.data())) {
    const py::object t = row[kWindowTemperatureColumn.data()];
    const double value = PyFloat_AsDouble(t.ptr());
    if (PyErr_Occurred() || py::isinstance<py::str>(t)) {
      PyErr_Clear();
      throw py::type_error("a temperature is a number (deg C), not " +
                           std::string(py::str(py::type::of(t).attr("__name__"))));
    }
    if (!std::isfinite(value)) throw py::value_error("a temperature must be finite, not " + FormatNumber(value));
    melt.temperature = FormatNumber(value);
    PyDict_DelItemString(row.ptr(), kWindowTemperatureColumn.data());
  }
  return melt;
}

void StudyColumns::AddTo(py::dict& table) const {
  for (const Column& c : columns_) {
    switch (c.info->type) {
      case CellType::Number:
        table[Key(c.info->name)] = ArrayOf(c.numbers);
        break;
      case CellType::Count:
        table[Key(c.info->name)] = ArrayOf(c.counts);
        break;
      case CellType::Word:
      case CellType::Text:
        table[Key(c.info->name)] = ListOf(c.texts);
        break;
      case CellType::YesNo: {
        py::list flags;
        for (const bool f : c.flags) flags.append(f);
        table[Key(c.info->name)] = flags;
        break;
      }
    }
  }
}

// Case numbers, the parameters any case names (canonical order), then the
// figures under the names of tarnivel-batch's CSV columns.
py::dict StudyTable(const std::vector<Values>& cases, const std::array<bool, kParameterCount>& named,
                    const StudyColumns& c, long long firstCase) {
  py::dict table;
  std::vector<long long> numbers(cases.size());
  for (std::size_t k = 0; k < cases.size(); ++k) numbers[k] = firstCase + static_cast<long long>(k);
  table[Key(kCaseNumberColumn)] = ArrayOf(numbers);
  for (int p = 0; p < kParameterCount; ++p) {
    if (!named[p]) continue;
    std::vector<double> column(cases.size());
    for (std::size_t k = 0; k < cases.size(); ++k) column[k] = cases[k][p];
    table[py::str(std::string(kParameters[p].name))] = ArrayOf(column);
  }
  c.AddTo(table);
  return table;
}

void BindStudies(py::module_& m) {
  m.def(
      "solve",
      [](const py::object& params, const std::string& mode, const py::object& material,
         const std::optional<double>& temperature, const py::object& dieBody, const py::object& thermal,
         const py::kwargs& overrides) {
        const Values values = MergedValues(params, overrides);
        const SolveMode solveMode = ModeOf(mode);
        CaseChoice melt = MeltOf(material, temperature, NamedBy(params, overrides));
        ThermalOf(thermal, temperature, melt);
        melt.body = DieBodyOf(dieBody, Concatenated(NamedIn(params), NamedIn(overrides)), {WidthOf(values)});
        return Solve(values, solveMode, melt);
      },
      py::arg("params") = py::none(), py::kw_only(), py::arg("mode") = DefaultModeName(RunKind::Case),
      py::arg("material") = py::none(), py::arg("temperature") = py::none(), py::arg("die_body") = py::none(),
      py::arg("thermal") = py::none(),
      R"(Solve one case and return its Result.

params: a dict of parameters (name -> number); keyword arguments override it;
every parameter not named keeps its default value.  mode: "shooting" (the
window's iteration) or "precise" (Newton's method on all stations at once,
checked to rounding; it answers dies where shooting gives up, and its Result
has precise_start, newton_steps, error_growth and step_x_stiffness).  A case the program cannot compute is not an error: the
Result tells its outcome and the program's message.  An unknown parameter name
or a value that is not finite raises ValueError, a value that is not a number
TypeError.)");
  m.def(
      "report",
      [](const py::object& source, const std::string& path, const std::optional<std::string>& mode,
         const py::object& material, const std::optional<double>& temperature, const py::object& dieBody,
         const py::object& thermal) {
        // Not told, the mode is the batch's for a case: precise with a material.
        const auto solveMode = [&](const CaseChoice& melt) {
          return mode ? ModeOf(*mode) : DefaultSolveMode(RunKind::Case, !melt.material.empty());
        };
        if (py::isinstance<Result>(source)) {
          const Result& r = source.cast<const Result&>();
          if (!material.is_none() || temperature || !dieBody.is_none() || !thermal.is_none())
            throw py::value_error("a Result keeps its own material, temperature, die body and thermal model");
          return WriteReport(r.values, path, solveMode(r.melt), r.melt);
        }
        const Values values = MergedValues(source, py::none());
        CaseChoice melt = MeltOf(material, temperature, NamedBy(source));
        ThermalOf(thermal, temperature, melt);
        melt.body = DieBodyOf(dieBody, NamedIn(source), {WidthOf(values)});
        return WriteReport(values, path, solveMode(melt), melt);
      },
      py::arg("result_or_params"), py::arg("path"), py::kw_only(), py::arg("mode") = py::none(),
      py::arg("material") = py::none(), py::arg("temperature") = py::none(), py::arg("die_body") = py::none(),
      py::arg("thermal") = py::none(),
      R"(Write the report that tarnivel-batch writes for the same parameters, and return the Result.

The calculation runs as in tarnivel-batch: the input section is written
first, the result tables only when the case converges.  A file that cannot be
created raises OSError ("File can not open!").)");
  m.def("read_data_file", &ReadDataFile, py::arg("path"),
        R"(Read a parameter data file as tarnivel-batch does (all 21 lines) and return the parameters as a dict.

OSError when the file cannot be read ("Data file can not open!"), ValueError
when it is not a correct data file or a value is not a number.)");
  m.def("study_table", &Study, py::arg("cases"), py::arg("threads") = py::none(), py::kw_only(),
        py::arg("mode") = DefaultModeName(RunKind::Study), py::arg("first_case") = 1, py::arg("base") = py::none(),
        py::arg("material") = py::none(), py::arg("temperature") = py::none(), py::arg("extra_columns") = false,
        py::arg("die_body") = py::none(), py::arg("thermal") = py::none(),
        "The columns of tarnivel.study() as a dict of arrays and lists; `base` gives every case's other parameters.");
}

void BindGrid(py::module_& m) {
  m.def("grid", &Grid, py::arg("axes"), py::kw_only(), py::arg("start") = 0, py::arg("stop") = py::none(),
        R"(The cases of a tarnivel-batch grid, as parameter dicts.

axes: {"NAME": (FROM, TO, COUNT), ...}, like --sweep NAME=FROM:TO:COUNT, in the
same order; the values are those the batch uses, and case k (0-based) of the
list is case k + 1 of the batch's CSV.  start and stop select cases
start <= k < stop of the whole grid, so that parts of a large grid can be made
where they are solved.)");
  m.attr("MAX_CASES_PER_GRID") = kMaxCases;
}

}  // namespace tarnivel::python
