/*
 * Turns the Python arguments of a call into checked C++ values, raising ValueError or TypeError
 * while no solve has started. Parameter mappings are laid over the defaults by MergedValues,
 * material and temperature become a CaseChoice in MeltOf, and ThermalOf may then replace that
 * melt's temperature, so it has to come after MeltOf. TextsOf writes the values and the choice out
 * together as the texts a run reads. Lists of rows go through RowMeltsOf, which starts each row
 * from the call's CaseChoice and gives all rows one set of materials.
 */
#include "python/Arguments.h"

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

// The mode= a function takes when not told: its run's, as the batch's.
std::string DefaultModeName(RunKind kind) { return std::string(SolveModeName(DefaultSolveMode(kind))); }

SolveMode ModeOf(const std::string& name) {
  if (const std::optional<SolveMode> mode = ParseSolveMode(name)) return *mode;
  throw py::value_error("unknown mode \"" + name + "\"; the modes are \"shooting\" and \"precise\"");
}

// A key that is no string is a TypeError and an unknown string a ValueError listing the names, so
// an index that is returned is never negative and can be used on Values directly.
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

// The name is looked up before anything is checked, so k must already be a valid index, as
// ParameterIndex returns.
double ParameterValue(int k, const py::handle& value) {
  const std::string name(kParameters[k].name);
  // These are refused before the conversion because Python's bool is a kind of int: True would
  // otherwise pass as 1.0.
  if (py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value) || py::isinstance<py::bool_>(value)) {
    throw py::type_error("parameter " + name + " must be a real number, not " +
                         std::string(py::str(py::type::of(value).attr("__name__"))));
  }
  const double x = PyFloat_AsDouble(value.ptr());
  // PyFloat_AsDouble returns -1.0 both on failure and for a real -1, so only the pending Python
  // error tells them apart. Objects with __float__, such as numpy scalars, convert here.
  if (x == -1.0 && PyErr_Occurred()) {
    // The pending error is cleared so that the one thrown next, which names the parameter,
    // replaces it.
    PyErr_Clear();
    throw py::type_error("parameter " + name + " must be a real number, not " +
                         std::string(py::str(py::type::of(value).attr("__name__"))));
  }
  // float("nan") and float("inf") convert without an error, so they are caught here.
  if (!std::isfinite(x)) throw py::value_error("parameter " + name + " must be finite, not " + FormatNumber(x));
  return x;
}

// Overwrites only the entries the mapping names and leaves the others as they were. A bad entry
// throws after earlier ones have been written, so values should be a copy the caller drops on
// failure, as in MergedValues.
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
  // ParameterIndex throws on an unknown key, where NamedIn keeps whatever FindParameter returns.
  for (const py::handle key : mapping.attr("keys")()) named.push_back(ParameterIndex(key));
  return named;
}

Values DefaultValues() {
  Values values{};
  for (int k = 0; k < kParameterCount; ++k) values[k] = TextToFloat(kParameters[k].defaultText);
  return values;
}

// The overrides go on last and win: params of {"W": 100} with an override of W=120 gives 120.
// Either mapping may be None.
Values MergedValues(const py::handle& params, const py::handle& overrides) {
  Values values = DefaultValues();
  Apply(values, params);
  Apply(values, overrides);
  return values;
}

// thermal= checked as tarnivel-batch checks --thermal, before any work: the
// melt's temperature is then the file's inlet temperature.
void ThermalOf(const py::object& thermal, const std::optional<double>& temperature, CaseChoice& melt) {
  if (thermal.is_none()) return;
  // A named material also means that melt.materials is set and holds its entry, which the lookup
  // below relies on.
  if (melt.material.empty()) throw py::value_error("thermal needs a material (with a temperature shift)");
  if (temperature) {
    throw py::value_error(
        "temperature and thermal do not go together: the thermal file's inlet temperature is the melt's");
  }
  // str() lets the argument be a path object as well as a string.
  const std::string path = py::str(thermal).cast<std::string>();
  ThermalFileResult read = ReadThermalFile(path);
  if (!read.ok()) throw py::value_error(read.message);
  read.setup->fileName = path;
  const MaterialFiles::Entry& material = *melt.materials->Find(melt.material);
  // The heat data is completed in place from the melt's material, while the setup can still be
  // changed; afterwards it is shared as const.
  if (const std::string problem = CompleteThermalHeat(*read.setup, material.material->material(), path);
      !problem.empty()) {
    throw py::value_error(problem);
  }
  // Replaces the temperature MeltOf chose. It must be read before the setup is moved away two
  // lines below.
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

// A parameter named in both mappings appears twice, which does no harm to checks that ask whether
// any name is refused.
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
  // Without a material the choice stays empty, with a null materials pointer; later code
  // recognises this case by the empty material name.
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
    // A dict's material has been read already, so it is entered under its record name, and the
    // lookup below finds it just as it finds a path.
    files->Add(value.record, {value.material, {}});
  } else {
    melt.material = material.cast<std::string>();
    ReadMaterialOnce(*files, melt.material);
  }
  const MaterialFiles::Entry& read = *files->Find(melt.material);
  // A file that could not be read still has an entry, with no material and the reason in problem.
  if (!read.material) throw py::value_error(read.problem);
  // Each parameter is tested by itself, so the message concerns the first one refused. The loop
  // works on a copy, which leaves the caller's list unlabelled.
  for (NamedParameter n : named) {
    n.by = "parameter";
    if (const std::string refusal = DensityRefusal({n}, read.material->material(), "a material"); !refusal.empty()) {
      throw py::value_error(refusal);
    }
  }
  std::string error;
  // An empty text tells MeltTemperature that no temperature was given.
  const std::string text = temperature ? FormatNumber(*temperature) : std::string();
  const std::optional<double> value = MeltTemperature(read.material->law(), text, error);
  if (!value) throw py::value_error(error);
  melt.temperature = FormatNumber(*value);
  melt.materials = std::move(files);
  return melt;
}

// The parameters a mapping names, by index (keys that name none are Apply's to refuse).
std::vector<int> NamedIn(const py::handle& mapping) {
  // An unknown name leaves FindParameter's negative result in the list, so the mapping should have
  // gone through Apply before these indices are used.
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

// The material set, die body and thermal setup are shared pointers, so the texts of many cases
// refer to the same objects. With a default CaseChoice only the parameters and the file name are
// filled.
FieldTexts TextsOf(const Values& values, std::string resultFileName, const CaseChoice& melt) {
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

RowMelts RowMeltsOf(const CaseChoice& call, const std::optional<double>& callTemperature,
                    const std::vector<RowMelt>& given, const std::vector<NamedParameter>& named,
                    const std::string& rowName) {
  RowMelts melts;
  // Works on a copy of the call's set: materials already read are not read again, and the call's
  // own set does not grow.
  auto files = call.materials ? std::make_shared<MaterialFiles>(*call.materials) : std::make_shared<MaterialFiles>();
  for (std::size_t k = 0; k < given.size(); ++k) {
    const RowMelt& row = given[k];
    const std::string where = rowName + " " + std::to_string(k + 1) + ": ";
    // Each row begins as the call's choice, so it keeps the call's die body and thermal setup
    // whatever melt it names.
    CaseChoice melt = call;
    melts.own = melts.own || !row.material.is_none() || row.temperature;
    if (!row.material.is_none()) {
      if (py::isinstance<MaterialValue>(row.material)) {
        const MaterialValue& value = row.material.cast<const MaterialValue&>();
        melt.material = value.record;
        // Rows that repeat a record share one entry.
        if (files->Find(value.record) == nullptr) files->Add(value.record, {value.material, {}});
      } else {
        melt.material = py::str(py::module_::import("os").attr("fspath")(row.material));
        ReadMaterialOnce(*files, melt.material);
      }
      // The inherited temperature belonged to the call's material, so a row with its own material
      // must not keep it.
      melt.temperature.clear();
    }
    // A row under the die's own law is complete here, provided that neither it nor the call gives
    // a temperature.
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
    // Tested inside the loop because some rows may have a material while others use the die's own
    // law, where melt parameters are allowed.
    if (const NamedParameter* p = FirstMeltParameter(named); p != nullptr) {
      throw py::value_error(where + "with a material, " + kMeltParametersFromFile);
    }
    // The row's temperature comes first, then the call's checked one. If the row's own material
    // cleared that, temperature= steps in: a call at 200 gives such a row 200. An empty text is
    // left for MeltTemperature to settle.
    std::string text = row.temperature ? *row.temperature : melt.temperature;
    if (text.empty() && callTemperature) text = FormatNumber(*callTemperature);
    std::string error;
    const std::optional<double> value = MeltTemperature(read.material->law(), text, error);
    if (!value) throw py::value_error(where + error);
    melt.temperature = FormatNumber(*value);
    melts.rows.push_back(melt);
  }
  const std::shared_ptr<const MaterialFiles> shared = std::move(files);
  // The set is handed out only after the loop, when it is complete, so every row points to the
  // same set, including materials added by later rows.
  for (CaseChoice& melt : melts.rows) melt.materials = shared;
  return melts;
}

py::dict DictOf(const Values& values) {
  py::dict dict;
  for (int k = 0; k < kParameterCount; ++k) dict[py::str(std::string(kParameters[k].name))] = values[k];
  return dict;
}

void BindArguments(py::module_& m) {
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
        // The second pass asks for the modes with a material and adds keys such as window_material
        // beside window.
        for (const auto& [name, kind] : runs) {
          modes[py::str(std::string(name) + "_material")] = std::string(SolveModeName(DefaultSolveMode(kind, true)));
        }
        return modes;
      },
      "The mode each kind of run solves in when not told, as tarnivel-batch: case, study, optimisation, window, "
      "sensitivity, tolerance (and each with _material, with a material) -> \"shooting\" or \"precise\".");
}

}  // namespace tarnivel::python
