// tarnivel._core: the solver, the report writer and the study runner for Python.
//
// Parameters arrive as Python numbers and go into the model state through the
// same texts and the same reader as in tarnivel-batch: a double printed with
// the fewest digits that read back as itself is read back exactly, so a case
// gives the batch's figures bit for bit.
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
#include "python/DieBodyBindings.h"
#include "python/MaterialBindings.h"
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

using Values = std::array<double, kParameterCount>;

// ------------------------------------------------------------------ arguments

// The mode= a function takes when not told: its run's, as the batch's.
std::string DefaultModeName(RunKind kind) { return std::string(SolveModeName(DefaultSolveMode(kind))); }

SolveMode ModeOf(const std::string& name) {
  if (const std::optional<SolveMode> mode = ParseSolveMode(name)) return *mode;
  throw py::value_error("unknown mode \"" + name + "\"; the modes are \"shooting\" and \"precise\"");
}

int ParameterIndex(const py::handle& key) {
  if (!py::isinstance<py::str>(key)) {
    throw py::type_error("parameter names are strings, not " +
                         std::string(py::str(py::type::of(key).attr("__name__"))));
  }
  const std::string name = key.cast<std::string>();
  const int k = FindParameter(name);
  if (k < 0) throw py::value_error("unknown parameter name '" + name + "'; the names are " + ParameterNames());
  return k;
}

double ParameterValue(int k, const py::handle& value) {
  const std::string name(kParameters[k].name);
  if (py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value) || py::isinstance<py::bool_>(value)) {
    throw py::type_error("parameter " + name + " must be a real number, not " +
                         std::string(py::str(py::type::of(value).attr("__name__"))));
  }
  const double x = PyFloat_AsDouble(value.ptr());
  if (x == -1.0 && PyErr_Occurred()) {
    PyErr_Clear();
    throw py::type_error("parameter " + name + " must be a real number, not " +
                         std::string(py::str(py::type::of(value).attr("__name__"))));
  }
  if (!std::isfinite(x)) throw py::value_error("parameter " + name + " must be finite, not " + FormatNumber(x));
  return x;
}

void Apply(Values& values, const py::handle& mapping) {
  if (mapping.is_none()) return;
  if (!py::hasattr(mapping, "items")) {
    throw py::type_error("parameters are given as a mapping of names to numbers (a dict), not " +
                         std::string(py::str(py::type::of(mapping).attr("__name__"))));
  }
  const py::object items = mapping.attr("items")();
  for (const py::handle item : items) {
    const py::tuple pair = py::reinterpret_borrow<py::tuple>(item);
    const int k = ParameterIndex(pair[0]);
    values[k] = ParameterValue(k, pair[1]);
  }
}

// The parameters a mapping names (checked already by Apply).
std::vector<int> NamedParameters(const py::handle& mapping) {
  std::vector<int> named;
  if (mapping.is_none() || !py::hasattr(mapping, "keys")) return named;
  for (const py::handle key : mapping.attr("keys")()) named.push_back(ParameterIndex(key));
  return named;
}

Values DefaultValues() {
  Values values{};
  for (int k = 0; k < kParameterCount; ++k) values[k] = TextToFloat(kParameters[k].defaultText);
  return values;
}

Values MergedValues(const py::handle& params, const py::handle& overrides) {
  Values values = DefaultValues();
  Apply(values, params);
  Apply(values, overrides);
  return values;
}

// The melt of a call: a material file (or a dict's record) and the melt
// temperature's text, both empty for the die's own law, and the material read
// once for every case of the call; and its die body (die_body=), read once.
struct CaseChoice {
  std::string material;
  std::string temperature;
  std::shared_ptr<const MaterialFiles> materials;
  DieBodyChoice body;
  std::string thermalFile;  // thermal= (a path), with its setup read and completed once
  std::shared_ptr<const ThermalSetup> thermal;
};

// thermal= checked as tarnivel-batch checks --thermal, before any work: the
// melt's temperature is then the file's inlet temperature.
void ThermalOf(const py::object& thermal, const std::optional<double>& temperature, CaseChoice& melt) {
  if (thermal.is_none()) return;
  if (melt.material.empty()) throw py::value_error("thermal needs a material (with a temperature shift)");
  if (temperature) {
    throw py::value_error(
        "temperature and thermal do not go together: the thermal file's inlet temperature is the melt's");
  }
  const std::string path = py::str(thermal).cast<std::string>();
  ThermalFileResult read = ReadThermalFile(path);
  if (!read.ok()) throw py::value_error(read.message);
  read.setup->fileName = path;
  const MaterialFiles::Entry& material = *melt.materials->Find(melt.material);
  if (const std::string problem = CompleteThermalHeat(*read.setup, material.material->material(), path);
      !problem.empty()) {
    throw py::value_error(problem);
  }
  melt.temperature = FormatNumber(read.setup->inletC);
  melt.thermalFile = path;
  melt.thermal = std::make_shared<const ThermalSetup>(std::move(*read.setup));
}

// The parameters a mapping names, for the batch's rules about a material
// (study/MeltRequest.h); keys that name no parameter are Apply's to refuse.
std::vector<NamedParameter> NamedBy(const py::handle& mapping) {
  std::vector<NamedParameter> named;
  if (mapping.is_none() || !py::hasattr(mapping, "keys")) return named;
  for (const py::handle key : mapping.attr("keys")()) {
    if (py::isinstance<py::str>(key)) named.push_back({"", FindParameter(key.cast<std::string>())});
  }
  return named;
}

std::vector<NamedParameter> NamedBy(const py::handle& a, const py::handle& b) {
  std::vector<NamedParameter> named = NamedBy(a);
  for (const NamedParameter& n : NamedBy(b)) named.push_back(n);
  return named;
}

// material= (a path, or a MaterialValue of a dict) and temperature= checked as
// tarnivel-batch checks --material and --temperature, before any work:
// ValueError with the batch's message.
CaseChoice MeltOf(const py::object& material, const std::optional<double>& temperature,
                  const std::vector<NamedParameter>& named) {
  CaseChoice melt;
  if (material.is_none()) {
    if (temperature) throw py::value_error("temperature needs a material");
    return melt;
  }
  if (FirstMeltParameter(named) != nullptr) {
    throw py::value_error(std::string("with a material, ") + kMeltParametersFromFile);
  }
  auto files = std::make_shared<MaterialFiles>();
  if (py::isinstance<MaterialValue>(material)) {
    const MaterialValue& value = material.cast<const MaterialValue&>();
    melt.material = value.record;
    files->Add(value.record, {value.material, {}});
  } else {
    melt.material = material.cast<std::string>();
    ReadMaterialOnce(*files, melt.material);
  }
  const MaterialFiles::Entry& read = *files->Find(melt.material);
  if (!read.material) throw py::value_error(read.problem);
  for (NamedParameter n : named) {
    n.by = "parameter";
    if (const std::string refusal = DensityRefusal({n}, read.material->material(), "a material"); !refusal.empty()) {
      throw py::value_error(refusal);
    }
  }
  std::string error;
  const std::string text = temperature ? FormatNumber(*temperature) : std::string();
  const std::optional<double> value = MeltTemperature(read.material->law(), text, error);
  if (!value) throw py::value_error(error);
  melt.temperature = FormatNumber(*value);
  melt.materials = std::move(files);
  return melt;
}

// The parameters a mapping names, by index (keys that name none are Apply's to refuse).
std::vector<int> NamedIn(const py::handle& mapping) {
  std::vector<int> named;
  if (mapping.is_none() || !py::hasattr(mapping, "keys")) return named;
  for (const py::handle key : mapping.attr("keys")()) {
    if (py::isinstance<py::str>(key)) named.push_back(FindParameter(key.cast<std::string>()));
  }
  return named;
}

double WidthOf(const Values& values) { return values[FindParameter("W")]; }

std::vector<int> Concatenated(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

FieldTexts TextsOf(const Values& values, std::string resultFileName = std::string(kDefaultResultFileName),
                   const CaseChoice& melt = {}) {
  FieldTexts texts;
  for (int k = 0; k < kParameterCount; ++k) texts.parameters[k] = FormatNumber(values[k]);
  texts.resultFileName = std::move(resultFileName);
  texts.material = melt.material;
  texts.temperature = melt.temperature;
  texts.materials = melt.materials;
  texts.dieBodyFile = melt.body.file;
  texts.dieBody = melt.body.body;
  texts.thermalFile = melt.thermalFile;
  texts.thermal = melt.thermal;
  return texts;
}

// The melts of a list's rows (a study's cases, a window's points): a row's
// own material (a path, or a dict's record) and temperature, as a --cases or
// --window file's columns give them, checked as tarnivel-batch checks those
// columns.  A row without its own material has the call's; one with its own
// material and no temperature is at temperature= or else at its own
// material's reference temperature.  Every material is read once, into the
// one set the rows share.
struct RowMelt {
  py::object material = py::none();        // None: the call's
  std::optional<std::string> temperature;  // the row's own, a number's text
};

struct RowMelts {
  std::vector<CaseChoice> rows;
  bool own = false;  // some row names its own material or temperature
};

RowMelts RowMeltsOf(const CaseChoice& call, const std::optional<double>& callTemperature,
                    const std::vector<RowMelt>& given, const std::vector<NamedParameter>& named,
                    const std::string& rowName) {
  RowMelts melts;
  auto files = call.materials ? std::make_shared<MaterialFiles>(*call.materials) : std::make_shared<MaterialFiles>();
  for (std::size_t k = 0; k < given.size(); ++k) {
    const RowMelt& row = given[k];
    const std::string where = rowName + " " + std::to_string(k + 1) + ": ";
    CaseChoice melt = call;
    melts.own = melts.own || !row.material.is_none() || row.temperature;
    if (!row.material.is_none()) {
      if (py::isinstance<MaterialValue>(row.material)) {
        const MaterialValue& value = row.material.cast<const MaterialValue&>();
        melt.material = value.record;
        if (files->Find(value.record) == nullptr) files->Add(value.record, {value.material, {}});
      } else {
        melt.material = py::str(py::module_::import("os").attr("fspath")(row.material));
        ReadMaterialOnce(*files, melt.material);
      }
      melt.temperature.clear();
    }
    if (melt.material.empty()) {
      if (row.temperature) throw py::value_error(where + "the temperature needs a material");
      if (callTemperature) throw py::value_error("temperature needs a material");
      melts.rows.push_back(melt);
      continue;
    }
    if (row.temperature && callTemperature) {
      std::string message = where;
      message += "the temperature is given by temperature= and by the ";
      message += rowName;
      throw py::value_error(message);
    }
    const MaterialFiles::Entry& read = *files->Find(melt.material);
    if (!read.material) throw py::value_error(where + read.problem);
    if (const NamedParameter* p = FirstMeltParameter(named); p != nullptr) {
      throw py::value_error(where + "with a material, " + kMeltParametersFromFile);
    }
    std::string text = row.temperature ? *row.temperature : melt.temperature;
    if (text.empty() && callTemperature) text = FormatNumber(*callTemperature);
    std::string error;
    const std::optional<double> value = MeltTemperature(read.material->law(), text, error);
    if (!value) throw py::value_error(where + error);
    melt.temperature = FormatNumber(*value);
    melts.rows.push_back(melt);
  }
  const std::shared_ptr<const MaterialFiles> shared = std::move(files);
  for (CaseChoice& melt : melts.rows) melt.materials = shared;
  return melts;
}

py::dict DictOf(const Values& values) {
  py::dict dict;
  for (int k = 0; k < kParameterCount; ++k) dict[py::str(std::string(kParameters[k].name))] = values[k];
  return dict;
}

// -------------------------------------------------------------------- results

// One solved case: its figures and the model state the solver left.
struct Result {
  Values values{};
  CaseChoice melt;
  CaseResult figures;
  std::shared_ptr<const ModelState> state;

  bool converged() const { return figures.outcome == Outcome::Converged; }
};

template <typename T>
py::array_t<T> ArrayOf(const std::vector<T>& v) {
  return py::array_t<T>(static_cast<py::ssize_t>(v.size()), v.data());
}

// The report's columns: stations 1 to 101 for the profiles, intervals 1 to 100 for the rest.
py::array_t<double> ColumnOf(const Result& r, const ResultColumn& c) {
  return ArrayOf(ColumnValues(r.state->table, c));
}

py::object FigureOrNone(const Result& r, double value) {
  return r.converged() ? py::object(py::float_(value)) : py::object(py::none());
}

// A precise run's figure; None for a shooting run or a case that failed.
py::object PreciseOrNone(const Result& r, const py::object& figure) {
  return r.converged() && !r.figures.preciseStart.empty() ? figure : py::object(py::none());
}

std::string Repr(const Result& r) {
  std::string text = "<tarnivel.Result " + std::string(OutcomeName(r.figures.outcome));
  if (r.converged()) {
    text += " after " + std::to_string(r.figures.sweeps) + " sweeps: entrance pressure " +
            FormatNumber(r.figures.entrancePressureMPa) + " MPa, uniformity " + FormatNumber(r.figures.uniformity);
  } else {
    text += ": " + r.figures.message;
  }
  return text + ">";
}

// ---------------------------------------------------------------- operations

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

int ThreadCount(const std::optional<int>& threads) {
  if (!threads) return DefaultThreadCount();
  if (*threads < 1) throw py::value_error("threads must be at least 1, not " + std::to_string(*threads));
  return *threads;
}

// The case columns of rows of one shape (all of them, or those of the Python
// trace), each held as its cell type asks; rows not set keep the values of an
// empty field.
class StudyColumns {
 public:
  StudyColumns(std::size_t n, const RowShape& shape, bool pythonTraceOnly = false) {
    for (const CaseColumnInfo& c : kCaseColumns) {
      if (HasColumn(shape, c) && (c.pythonTrace || !pythonTraceOnly)) columns_.push_back({&c, {}, {}, {}, {}});
    }
    Resize(n);
  }

  void Set(std::size_t k, const CaseRow& row) {
    for (Column& c : columns_) {
      const Cell cell = c.info->cell(row);
      switch (c.info->type) {
        case CellType::Number:
          if (cell.present) c.numbers[k] = cell.number;
          break;
        case CellType::Count:
          if (cell.present) c.counts[k] = static_cast<long long>(cell.number);
          break;
        case CellType::Word:
        case CellType::Text:
          c.texts[k] = std::string(cell.text);
          break;
        case CellType::YesNo:
          c.flags[k] = cell.number != 0;
          break;
      }
    }
  }
  void Add(const CaseRow& row) {
    Resize(rows_ + 1);
    Set(rows_ - 1, row);
  }

  // The columns into `table`, under the names of tarnivel-batch's CSV columns.
  void AddTo(py::dict& table) const;

 private:
  struct Column {
    const CaseColumnInfo* info;
    std::vector<double> numbers;
    std::vector<long long> counts;
    std::vector<std::string> texts;
    std::vector<bool> flags;
  };

  void Resize(std::size_t n) {
    for (Column& c : columns_) {
      switch (c.info->type) {
        case CellType::Number:
          c.numbers.resize(n, NAN);
          break;
        case CellType::Count:
          c.counts.resize(n, -1);
          break;
        case CellType::Word:
        case CellType::Text:
          c.texts.resize(n);
          break;
        case CellType::YesNo:
          c.flags.resize(n, false);
          break;
      }
    }
    rows_ = n;
  }

  std::vector<Column> columns_;
  std::size_t rows_ = 0;
};

// Study settings that fill `columns` in case order.  Ctrl-C in the
// interpreter stops the study: running cases finish, then ThrowIfInterrupted
// raises KeyboardInterrupt.
class ColumnFilling {
 public:
  ColumnFilling(StudyColumns& columns, int threads, SolveMode mode) {
    settings_.threads = threads;
    settings_.mode = mode;
    settings_.stop = &stop_;
    settings_.onRow = [&columns](std::size_t k, const CaseResult& r) {
      columns.Set(k, CaseRow{r});
      return true;
    };
    settings_.onProgress = [this](std::size_t, std::size_t) {
      py::gil_scoped_acquire locked;
      if (!interrupted_ && PyErr_CheckSignals() != 0) {
        interrupted_ = true;
        stop_ = true;
      }
    };
  }
  ColumnFilling(const ColumnFilling&) = delete;
  ColumnFilling& operator=(const ColumnFilling&) = delete;

  const StudySettings& settings() const { return settings_; }
  void ThrowIfInterrupted() const {
    if (interrupted_) throw py::error_already_set();
  }

 private:
  std::atomic<bool> stop_{false};
  bool interrupted_ = false;
  StudySettings settings_;
};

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

// ------------------------------------------------------ sensitivities and tolerances

[[noreturn]] void RaiseFailure(const SolvedSensitivities& solved) {
  const std::string message = solved.nominal.outcome == Outcome::Converged ? solved.error : solved.nominal.message;
  PyErr_SetString(PyExc_RuntimeError, (std::string(OutcomeName(solved.nominal.outcome)) + ": " + message).c_str());
  throw py::error_already_set();
}

// A case's warnings (study/MeltWarnings.h's text, "; " between two) as a list.
py::list WarningList(const std::string& text) {
  py::list out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find("; ", at), text.size());
    out.append(py::str(text.substr(at, end - at)));
    at = end + 2;
  }
  return out;
}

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

// ------------------------------------------------------------ lip settings

// What tarnivel.lip_settings asks for, read and checked as tarnivel-batch
// --set-lip reads its files: ValueError with the batch's message.
struct LipArguments {
  std::string lip;  // the lip file
  std::optional<std::string> dieBody;
  std::optional<std::string> measured;  // a scan's CSV file
  std::optional<std::pair<double, double>> measuredRange;
  std::string objective = "uniformity";
  double smoothing = 0.0;
};

optimise::LipRequest LipRequestOf(const Values& values, const CaseChoice& melt, const LipArguments& a) {
  FieldTexts texts = TextsOf(values, std::string(kDefaultResultFileName), melt);
  if (a.dieBody) {
    DieBodyResult body = ReadDieBodyFile(*a.dieBody);
    if (!body.ok()) throw py::value_error(body.message);
    texts.dieBodyFile = *a.dieBody;
    texts.dieBody = std::make_shared<const DieBody>(std::move(*body.body));
  }
  optimise::LipRequest request;
  std::optional<SolverOutcome> unread = ReadDieInputFailure(request.input, texts, '.');
  if (!unread) unread = ApplyMaterialFailure(request.input, texts);
  if (unread) throw py::value_error(unread->message);
  if (texts.dieBody) {
    if (const std::string p = CheckDieBodyWidth(*texts.dieBody, request.input.W.v); !p.empty())
      throw py::value_error(p);
  }
  LipResult lip = ReadLipFile(a.lip);
  if (!lip.ok()) throw py::value_error(lip.message);
  request.lip = std::move(*lip.lip);
  const std::optional<optimise::Objective> objective = optimise::ParseObjective(a.objective);
  if (!objective) throw py::value_error("objective must be uniformity or max-deviation, not " + a.objective);
  request.objective = *objective;
  request.smoothing = a.smoothing;
  if (const std::string p = optimise::LipRequestProblem(request); !p.empty()) throw py::value_error(p);
  if (a.measured) {
    const ThicknessScanResult scan = ReadThicknessScan(*a.measured);
    if (!scan.ok()) throw py::value_error(scan.message);
    std::optional<optimise::ScanRange> range;
    if (a.measuredRange) range = optimise::ScanRange{a.measuredRange->first, a.measuredRange->second};
    const optimise::MeasuredErrorResult error =
        optimise::MeasuredError(*scan.scan, *a.measured, request.input.W.v, range);
    if (!error.errorPct) throw py::value_error(error.message);
    request.measuredPct = error.errorPct;
  }
  return request;
}

// The bolt table and the interaction matrix of tarnivel-batch --set-lip --csv
// and --interaction-csv, and the predicted figures.
py::dict LipSettingsTable(const optimise::LipRequest& request) {
  optimise::LipSettings s;
  {
    py::gil_scoped_release unlocked;
    s = optimise::SetLip(request);
  }
  if (!s.ok) throw std::runtime_error(s.message);
  py::dict bolts;
  std::vector<long long> number;
  std::vector<std::string> atLimit;
  for (std::size_t j = 0; j < s.movesUm.size(); ++j) {
    number.push_back(static_cast<long long>(j + 1));
    atLimit.push_back(s.atLimit[j] ? "yes" : "no");
  }
  bolts["bolt"] = ArrayOf(number);
  bolts["x_cm"] = ArrayOf(s.boltXCm);
  bolts["move_um"] = ArrayOf(s.movesUm);
  bolts["at_limit"] = ListOf(atLimit);
  py::dict interaction;
  std::vector<long long> interval;
  std::vector<double> x;
  for (int i = 1; i <= kIntervals; ++i) {
    interval.push_back(i);
    x.push_back(StationPosition(i, request.input.W.v));
  }
  interaction["interval"] = ArrayOf(interval);
  interaction["x_cm"] = ArrayOf(x);
  for (std::size_t j = 0; j < s.boltXCm.size(); ++j) {
    std::vector<double> column;
    for (int i = 1; i <= kIntervals; ++i) column.push_back(s.interaction.byBolt[i - 1][j]);
    interaction[py::str("bolt_" + std::to_string(j + 1))] = ArrayOf(column);
  }
  py::dict result;
  result["bolts"] = bolts;
  result["interaction"] = interaction;
  const ModelState& before = s.asMeasured ? *s.asMeasured : s.before;
  result["uniformity_before"] = before.Uniformity.v;
  result["uniformity_after"] = s.after.Uniformity.v;
  result["steps"] = s.steps;
  result["solves"] = s.solves;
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
  StudyColumns columns(plan.caseCount(), {.mode = mode, .material = plan.usesMaterial()});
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

// ------------------------------------------------------- operating windows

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

optimise::Objective ObjectiveOf(const std::string& name, bool window) {
  const std::optional<optimise::Objective> objective = optimise::ParseObjective(name);
  if (objective && optimise::IsWindowObjective(*objective) == window) return *objective;
  throw py::value_error("objective \"" + name + "\" is not one of " +
                        (window ? "\"worst-uniformity\", \"mean-uniformity\" (with a window)"
                                : "\"uniformity\", \"max-deviation\" (without a window)"));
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

// ------------------------------------------------------------------ the crown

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
  CrownTrace(const optimise::CrownRequest& request, const OperatingWindow* over)
      : names(optimise::CrownPointNames(request)),
        window(over),
        figures(0, optimise::TraceShape(SolveMode::Precise, over != nullptr, true)) {}
  std::vector<std::string> names;
  const OperatingWindow* window;
  std::vector<long long> number;
  std::vector<std::vector<double>> gaps;
  StudyColumns figures;

  void Add(const optimise::CrownDie& die) {
    number.push_back(die.number);
    gaps.push_back(die.gapsCm);
    figures.Add(optimise::TraceRowOf(die.point, window));
  }
  py::dict Table() const {
    py::dict table;
    table[Key(kCaseNumberColumn)] = ArrayOf(number);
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
    for (const RowMelt& melt : melts) {
      if (!melt.material.is_none() || melt.temperature) {
        throw py::value_error("optimise_crown's window points take no material or temperature of their own");
      }
    }
  }
  optimise::CrownRequest request;
  if (const std::string error = optimise::ParseCrownSlot(slot, request); !error.empty()) throw py::value_error(error);
  request.rangeUm = rangeUm;
  request.freeMean = freeMean;
  request.objective = objective ? ObjectiveOf(*objective, overWindow) : optimise::DefaultObjective(overWindow);
  if (maxPressure && !(*maxPressure > 0)) throw py::value_error("max_pressure must be above 0 MPa");
  request.maxPressureMPa = maxPressure;
  request.maxEvaluations = maxEvaluations.value_or(optimise::kDefaultCrownEvaluations);
  if (request.maxEvaluations < 1) throw py::value_error("max_evaluations must be at least 1");
  CaseChoice choice;
  std::vector<double> widths{WidthOf(base)};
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
  result["die_body"] =
      run.found ? py::cast(DieBodyValue{choice.body.file + " (crowned)", run.body}) : py::object(py::none());
  result["trace"] = trace.Table();
  return result;
}

}  // namespace

// NOLINTNEXTLINE(readability-function-size): the list of bindings, a table of data
void Bind(py::module_& m) {
  m.doc() = "Tarnivel's solver, report writer and study runner (the compiled part of the tarnivel package).";

  py::class_<Result> result(m, "Result", "One solved case: its outcome, figures and report columns.");
  result
      .def_property_readonly(
          "outcome", [](const Result& r) { return std::string(OutcomeName(r.figures.outcome)); },
          "converged, not-converged, code-001, code-002, not-a-number, fp-fault or "
          "(precise) no-solution")
      .def_property_readonly("converged", &Result::converged)
      .def_property_readonly(
          "message", [](const Result& r) { return r.figures.message; },
          "the program's message for a failed case; empty when converged")
      .def_property_readonly(
          "warnings", [](const Result& r) { return WarningList(r.figures.warnings); },
          "with a material: where the die runs outside the shear rates and temperatures its law was fitted to "
          "(the part, how far in decades, the share of the pressure drop) and values that look like a slip of "
          "unit; empty without a material")
      .def_property_readonly(
          "sweeps",
          [](const Result& r) { return r.figures.sweeps < 0 ? py::object(py::none()) : py::int_(r.figures.sweeps); },
          "marching sweeps the solver made, None when it failed before the first one ended")
      .def_property_readonly("entrance_pressure_pa",
                             [](const Result& r) { return FigureOrNone(r, r.state->table.P1[1].v); })
      .def_property_readonly("entrance_pressure_mpa",
                             [](const Result& r) { return FigureOrNone(r, r.figures.entrancePressureMPa); })
      .def_property_readonly("uniformity", [](const Result& r) { return FigureOrNone(r, r.figures.uniformity); })
      .def_property_readonly(
          "exit_mean_c",
          [](const Result& r) {
            return r.melt.thermal ? FigureOrNone(r, r.figures.exitMeanC) : py::object(py::none());
          },
          "with thermal=: the exit temperature's mean weighted by the exit flow (deg C); None otherwise")
      .def_property_readonly(
          "exit_min_c",
          [](const Result& r) { return r.melt.thermal ? FigureOrNone(r, r.figures.exitMinC) : py::object(py::none()); },
          "with thermal=: the lowest exit temperature (deg C); None otherwise")
      .def_property_readonly(
          "exit_max_c",
          [](const Result& r) { return r.melt.thermal ? FigureOrNone(r, r.figures.exitMaxC) : py::object(py::none()); },
          "with thermal=: the highest exit temperature (deg C); None otherwise")
      .def_property_readonly(
          "exit_temperatures_c",
          [](const Result& r) {
            if (!r.melt.thermal || !r.converged()) return py::object(py::none());
            std::vector<double> exit;
            for (int i = 1; i <= kIntervals; ++i) exit.push_back(r.state->heat.exit[i].v);
            return py::object(ArrayOf(exit));
          },
          "with thermal=: the exit temperature of each of the 100 intervals (deg C); None otherwise")
      .def_property_readonly("params", [](const Result& r) { return DictOf(r.values); })
      .def_property_readonly(
          "precise_start", [](const Result& r) { return PreciseOrNone(r, py::str(r.figures.preciseStart)); },
          "precise mode: shooting, assumed or path (where Newton's method converged from); None otherwise")
      .def_property_readonly(
          "newton_steps", [](const Result& r) { return PreciseOrNone(r, py::int_(r.figures.newtonSteps)); },
          "precise mode: the Newton steps taken; None otherwise")
      .def_property_readonly(
          "error_growth", [](const Result& r) { return PreciseOrNone(r, py::float_(r.figures.growthFactor)); },
          "precise mode: growth of entrance-pressure errors across the die; None otherwise")
      .def_property_readonly(
          "step_x_stiffness", [](const Result& r) { return PreciseOrNone(r, py::float_(r.figures.maxStepStiffness)); },
          "precise mode: largest step size x stiffness (above 2.785 the 100 intervals are unreliable near the far "
          "end); None otherwise")
      .def_property_readonly(
          "x_stations",
          [](const Result& r) {
            return ArrayOf(
                ColumnPositions(ColumnSpan::Stations, r.values[FindParameter("W")], IntervalMiddle::BetweenStations));
          },
          "cm, the 101 stations")
      .def_property_readonly(
          "x_intervals",
          [](const Result& r) {
            return ArrayOf(
                ColumnPositions(ColumnSpan::Intervals, r.values[FindParameter("W")], IntervalMiddle::BetweenStations));
          },
          "cm, the midpoints of the 100 intervals")
      .def_property_readonly(
          "columns",
          [](const Result& r) {
            py::dict columns;
            for (const ResultColumn& c : kResultColumns) columns[py::str(std::string(c.name))] = ColumnOf(r, c);
            return columns;
          },
          "every report column by its header name")
      .def("__repr__", &Repr);
  for (const ResultColumn& c : kResultColumns) {
    result.def_property_readonly(std::string(c.name).c_str(), [&c](const Result& r) { return ColumnOf(r, c); });
  }

  m.def(
      "defaults", [] { return DictOf(DefaultValues()); }, "The 21 parameters of the default case, name -> value.");
  m.def(
      "default_modes",
      [] {
        py::dict modes;
        const std::pair<const char*, RunKind> runs[] = {{"case", RunKind::Case},
                                                        {"study", RunKind::Study},
                                                        {"optimisation", RunKind::Optimisation},
                                                        {"window", RunKind::Window},
                                                        {"sensitivity", RunKind::Sensitivity},
                                                        {"tolerance", RunKind::Tolerance}};
        for (const auto& [name, kind] : runs) modes[name] = DefaultModeName(kind);
        for (const auto& [name, kind] : runs) {
          modes[py::str(std::string(name) + "_material")] = std::string(SolveModeName(DefaultSolveMode(kind, true)));
        }
        return modes;
      },
      "The mode each kind of run solves in when not told, as tarnivel-batch: case, study, optimisation, window, "
      "sensitivity, tolerance (and each with _material, with a material) -> \"shooting\" or \"precise\".");
  m.def("window_table", &WindowTable, py::arg("points"), py::arg("params") = py::none(), py::kw_only(),
        py::arg("threads") = py::none(), py::arg("mode") = DefaultModeName(RunKind::Window),
        py::arg("material") = py::none(), py::arg("temperature") = py::none(),
        "The columns of tarnivel-batch --window --csv and the window's summary (see tarnivel.window).");
  m.def("optimise_run", &OptimiseRun, py::arg("vary"), py::arg("params") = py::none(), py::kw_only(),
        py::arg("window") = py::none(), py::arg("objective") = py::none(), py::arg("max_pressure") = py::none(),
        py::arg("max_evaluations") = py::none(), py::arg("threads") = py::none(),
        py::arg("mode") = DefaultModeName(RunKind::Optimisation), py::arg("material") = py::none(),
        py::arg("temperature") = py::none(), "The optimiser of tarnivel-batch --optimise (see tarnivel.optimise).");
  m.def("optimise_crown_run", &CrownRun, py::arg("slot"), py::arg("params") = py::none(), py::kw_only(),
        py::arg("die_body"), py::arg("window") = py::none(), py::arg("crown_range") = optimise::kDefaultCrownRangeUm,
        py::arg("free_mean") = false, py::arg("objective") = py::none(), py::arg("max_pressure") = py::none(),
        py::arg("max_evaluations") = py::none(), "The crown search of tarnivel-batch --optimise-crown.");
  m.def("parameter_table", &ParameterTable,
        "Name, unit, meaning, default value and whether the window locks it, for each parameter in canonical order.");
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
  m.def(
      "lip_settings_table",
      [](const std::string& lip, const py::object& params, const std::optional<std::string>& dieBody,
         const std::optional<std::string>& measured, const std::optional<std::pair<double, double>>& measuredRange,
         const std::string& objective, double smoothing, const py::object& material,
         const std::optional<double>& temperature, const py::kwargs& overrides) {
        const Values values = MergedValues(params, overrides);
        const CaseChoice melt = MeltOf(material, temperature, NamedBy(params, overrides));
        return LipSettingsTable(
            LipRequestOf(values, melt, {lip, dieBody, measured, measuredRange, objective, smoothing}));
      },
      py::arg("lip"), py::arg("params") = py::none(), py::kw_only(), py::arg("die_body") = py::none(),
      py::arg("measured") = py::none(), py::arg("measured_range") = py::none(), py::arg("objective") = "uniformity",
      py::arg("smoothing") = 0.0, py::arg("material") = py::none(), py::arg("temperature") = py::none(),
      "The columns of tarnivel.lip_settings(): the bolt table and the interaction matrix.");
  m.def(
      "sensitivity_table",
      [](const py::object& params, const py::object& material, const std::optional<double>& temperature,
         const py::object& dieBody, const py::kwargs& overrides) {
        const Values values = MergedValues(params, overrides);
        CaseChoice melt = MeltOf(material, temperature, NamedBy(params, overrides));
        melt.body = DieBodyOf(dieBody, Concatenated(NamedIn(params), NamedIn(overrides)), {WidthOf(values)});
        return SensitivityTable(values, melt);
      },
      py::arg("params") = py::none(), py::kw_only(), py::arg("material") = py::none(),
      py::arg("temperature") = py::none(), py::arg("die_body") = py::none(),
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
         std::optional<int> threads, const py::object& material, const std::optional<double>& temperature) {
        const SolveMode solveMode = ModeOf(mode);
        std::vector<NamedParameter> named = NamedBy(params);
        for (const NamedParameter& n : NamedBy(tolerances)) {
          if (n.parameter >= 0) named.push_back({"tolerance", n.parameter});
        }
        const CaseChoice melt = MeltOf(material, temperature, named);
        return ToleranceStudyHere(
            PlanOf(MergedValues(params, py::none()), tolerances, samples, seed, distribution, melt), minUniformity,
            solveMode, ThreadCount(threads));
      },
      py::arg("params"), py::arg("tolerances"), py::arg("samples"), py::arg("seed"), py::arg("distribution"),
      py::arg("min_uniformity"), py::arg("mode"), py::arg("threads"), py::kw_only(), py::arg("material") = py::none(),
      py::arg("temperature") = py::none(), "A tolerance study in this process: (the samples' columns, the summary).");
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
  m.def("grid", &Grid, py::arg("axes"), py::kw_only(), py::arg("start") = 0, py::arg("stop") = py::none(),
        R"(The cases of a tarnivel-batch grid, as parameter dicts.

axes: {"NAME": (FROM, TO, COUNT), ...}, like --sweep NAME=FROM:TO:COUNT, in the
same order; the values are those the batch uses, and case k (0-based) of the
list is case k + 1 of the batch's CSV.  start and stop select cases
start <= k < stop of the whole grid, so that parts of a large grid can be made
where they are solved.)");
  m.attr("MAX_CASES_PER_GRID") = kMaxCases;
  BindMaterials(m);
  BindDieBodies(m);
}

}  // namespace tarnivel::python

PYBIND11_MODULE(_core, m) { tarnivel::python::Bind(m); }
