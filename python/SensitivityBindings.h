// tarnivel._core's sensitivities and tolerance studies.
#pragma once

#include <pybind11/pybind11.h>

namespace tarnivel::python {

// parameter_table.
void BindParameterTable(pybind11::module_& m);
// sensitivity_table, tolerance_cases, tolerance_study_here and tolerance_summary.
void BindSensitivities(pybind11::module_& m);

}  // namespace tarnivel::python
