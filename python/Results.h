// tarnivel._core's results: one solved case, its figures and report columns.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <memory>
#include <string>
#include <vector>

#include "python/Arguments.h"
#include "solver/ModelState.h"
#include "study/Calculation.h"
#include "study/CaseResult.h"

namespace tarnivel::python {

namespace py = pybind11;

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

// A case's warnings (study/MeltWarnings.h's text, "; " between two) as a list.
py::list WarningList(const std::string& text);

// The module's docstring and the Result class.
void BindResults(py::module_& m);

}  // namespace tarnivel::python
