#include "python/MaterialBindings.h"

#include <pybind11/stl.h>

#include <optional>
#include <string>

#include "fit/MaterialFit.h"
#include "report/MaterialFile.h"
#include "report/RheometerData.h"

namespace py = pybind11;

namespace tarnivel::python {

namespace {

// The text of a material file checked as tarnivel-batch checks it.
void CheckMaterialText(const std::string& text, const std::string& source) {
  const MaterialResult result = ParseMaterial(text, source);
  if (!result.ok()) throw py::value_error(result.message);
}

// A material file's text read into a value, checked as tarnivel-batch checks
// a file; ValueError with the reader's message, naming it `source`.
MaterialValue MaterialFromText(const std::string& text, const std::string& source) {
  MaterialResult result = ParseMaterial(text, source);
  if (!result.ok()) throw py::value_error(result.message);
  return {source, std::make_shared<const ResolvedMaterial>(std::move(*result.material))};
}

// The material file tarnivel-fit would write for the same data, as text.
std::string FitMaterialCsv(const std::string& csv, const std::string& source, const std::string& law,
                           const std::optional<std::string>& shift, std::optional<double> referenceC,
                           const std::string& name) {
  FitRequest request;
  const std::optional<LawKind> kind = ParseLawName(law);
  if (!kind)
    throw py::value_error("law must be cross, carreau-yasuda, power-law, power-law-plateau or cross-wlf, not '" + law +
                          "'");
  request.law = *kind;
  if (shift) {
    const std::optional<ShiftKind> shiftKind = ParseShiftName(*shift);
    if (!shiftKind || *shiftKind == ShiftKind::None) {
      throw py::value_error("shift must be arrhenius, wlf or None, not '" + *shift + "'");
    }
    request.shift = *shiftKind;
  }
  request.referenceC = referenceC;
  const RheometerData data = ParseRheometerData(csv, source);
  if (!data.ok()) throw py::value_error(data.error);
  FitResult fit;
  {
    py::gil_scoped_release release;
    fit = FitMaterial(data, request, source);
  }
  if (!fit.ok()) throw py::value_error(fit.error);
  return MaterialFileText(FittedMaterial(fit, name), FitComment(fit, source));
}

}  // namespace

void BindMaterials(py::module_& m) {
  py::class_<MaterialValue>(m, "MaterialValue", "A material read from a dict, for material= of solve and study.")
      .def_readonly("record", &MaterialValue::record, "What names the material in place of a file's path.");
  m.def("material_from_text", &MaterialFromText, py::arg("text"), py::arg("source"),
        "The material of a material file's text, checked as tarnivel-batch checks a file (ValueError).");
  m.def("check_material_text", &CheckMaterialText, py::arg("text"), py::arg("source"),
        "Raise ValueError with the program's message when `text` is not a correct material file.");
  m.def("fit_material_csv", &FitMaterialCsv, py::arg("csv"), py::arg("source"), py::arg("law"), py::arg("shift"),
        py::arg("reference_temperature"), py::arg("name"),
        "The material file tarnivel-fit writes for the rheometer data `csv`, as text.");
}

}  // namespace tarnivel::python
