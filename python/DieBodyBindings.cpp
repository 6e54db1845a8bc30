/*
 * Brings die bodies in from Python, as a path or as a value already parsed from text, and writes
 * them back out. Both forms end in a DieBodyChoice from DieBodyOf, after the same checks against
 * the call's parameters and widths. The parsed body is held by a shared pointer to const, so
 * values, choices and texts can refer to one body without copying it.
 */
#include "python/DieBodyBindings.h"

#include <pybind11/stl.h>

#include "report/DieBodyFile.h"
#include "study/DieBodyRequest.h"

namespace py = pybind11;

namespace tarnivel::python {

namespace {

// A dict's text (as tarnivel.die_body_text writes it) checked as a die-body
// file's: a ValueError with the reader's message naming `source`.  A matrix is
// read relative to the working folder.
DieBodyValue DieBodyFromText(const std::string& text, const std::string& source) {
  DieBodyResult read = ParseDieBody(text, source, "");
  if (!read.ok()) throw py::value_error(read.message);
  return {source, std::make_shared<const DieBody>(std::move(*read.body))};
}

}  // namespace

DieBodyChoice DieBodyOf(const py::object& dieBody, const std::vector<int>& named, const std::vector<double>& widths) {
  DieBodyChoice choice;
  // None gives a null body, and the checks below, which dereference it, are skipped.
  if (dieBody.is_none()) return choice;
  if (py::isinstance<DieBodyValue>(dieBody)) {
    const DieBodyValue& value = dieBody.cast<const DieBodyValue&>();
    choice = {value.record, value.body};
  } else {
    choice.file = dieBody.cast<std::string>();
    DieBodyResult read = ReadDieBodyFile(choice.file);
    if (!read.ok()) throw py::value_error(read.message);
    choice.body = std::make_shared<const DieBody>(std::move(*read.body));
  }
  // Reached by both forms, so a body from a dict meets the same refusals as one from a file.
  std::vector<NamedParameter> parameters;
  for (const int k : named) parameters.push_back({"", k});
  if (const std::string refusal = MachinedGapRefusal(*choice.body, parameters); !refusal.empty()) {
    throw py::value_error(refusal);
  }
  if (const std::string problem = DieBodyWidthProblem(*choice.body, widths); !problem.empty()) {
    throw py::value_error(problem);
  }
  return choice;
}

void BindDieBodies(py::module_& m) {
  // No constructor is bound, so Python cannot create an empty value by calling the class;
  // die_body_from_text makes one only from text that parsed.
  py::class_<DieBodyValue>(m, "DieBodyValue", "A die body read from a dict, for die_body= of solve and study.")
      .def_readonly("record", &DieBodyValue::record, "What names the die body in place of a file's path.");
  m.def("die_body_from_text", &DieBodyFromText, py::arg("text"), py::arg("source"),
        "A die-body file's text checked by the program's reader, as a value for die_body=.");
  m.def(
      "die_body_text", [](const DieBodyValue& value) { return DieBodyText(*value.body); }, py::arg("die_body"),
      "The die-body file of a die body value.");
  m.def(
      "write_die_body_file",
      [](const DieBodyValue& value, const std::string& path) {
        if (const std::string problem = WriteDieBodyFile(*value.body, path); !problem.empty()) {
          // A failed write is raised as OSError, unlike the ValueError of the readers: the Python
          // error is set first and error_already_set then carries it out.
          PyErr_SetString(PyExc_OSError, problem.c_str());
          throw py::error_already_set();
        }
      },
      py::arg("die_body"), py::arg("path"),
      "Writes a die body value as the die-body file at path, as tarnivel-batch --write-die-body does.");
}

}  // namespace tarnivel::python
