// tarnivel._core's arguments: parameters, modes, melts, thermal models and die
// bodies as the calls take them, checked as tarnivel-batch checks its own.
#pragma once

#include <pybind11/pybind11.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "python/DieBodyBindings.h"
#include "report/ThermalFile.h"
#include "solver/FieldTexts.h"
#include "study/CaseMaterial.h"
#include "study/MeltRequest.h"
#include "study/RunKind.h"

namespace tarnivel::python {

namespace py = pybind11;

using Values = std::array<double, kParameterCount>;

// The mode= a function takes when not told: its run's, as the batch's.
std::string DefaultModeName(RunKind kind);

SolveMode ModeOf(const std::string& name);
int ParameterIndex(const py::handle& key);
double ParameterValue(int k, const py::handle& value);
void Apply(Values& values, const py::handle& mapping);

// The parameters a mapping names (checked already by Apply).
std::vector<int> NamedParameters(const py::handle& mapping);

Values DefaultValues();
Values MergedValues(const py::handle& params, const py::handle& overrides);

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
void ThermalOf(const py::object& thermal, const std::optional<double>& temperature, CaseChoice& melt);

// The parameters a mapping names, for the batch's rules about a material
// (study/MeltRequest.h); keys that name no parameter are Apply's to refuse.
std::vector<NamedParameter> NamedBy(const py::handle& mapping);
std::vector<NamedParameter> NamedBy(const py::handle& a, const py::handle& b);

// material= (a path, or a MaterialValue of a dict) and temperature= checked as
// tarnivel-batch checks --material and --temperature, before any work:
// ValueError with the batch's message.
CaseChoice MeltOf(const py::object& material, const std::optional<double>& temperature,
                  const std::vector<NamedParameter>& named);

// The parameters a mapping names, by index (keys that name none are Apply's to refuse).
std::vector<int> NamedIn(const py::handle& mapping);

double WidthOf(const Values& values);
std::vector<int> Concatenated(std::vector<int> a, const std::vector<int>& b);

FieldTexts TextsOf(const Values& values, std::string resultFileName = std::string(kDefaultResultFileName),
                   const CaseChoice& melt = {});

// The melts of a list's rows (a study's cases, a window's points): a row's
// own material (a path, or a dict's record) and temperature, as a --cases or
// --window file's columns give them, checked as tarnivel-batch checks those
// columns.  A row without its own material has the call's; one with its own
// material and no temperature is at temperature= or else at its own
// material's reference temperature.  Every material is read once, into the
// one set the rows share.  (Hidden as pybind11's own types are, since it
// holds one: the module shares it among its files and exports none of it.)
struct __attribute__((visibility("hidden"))) RowMelt {
  py::object material = py::none();        // None: the call's
  std::optional<std::string> temperature;  // the row's own, a number's text
};

struct RowMelts {
  std::vector<CaseChoice> rows;
  bool own = false;  // some row names its own material or temperature
};

RowMelts RowMeltsOf(const CaseChoice& call, const std::optional<double>& callTemperature,
                    const std::vector<RowMelt>& given, const std::vector<NamedParameter>& named,
                    const std::string& rowName);

py::dict DictOf(const Values& values);

// defaults and default_modes.
void BindArguments(py::module_& m);

}  // namespace tarnivel::python
