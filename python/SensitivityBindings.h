// tarnivel._core's sensitivities and tolerance studies.
#pragma once

#include <pybind11/pybind11.h>

#include "study/SensitivityStudy.h"

namespace tarnivel::python {

// RuntimeError with the nominal die's outcome and why it has no sensitivities.
[[noreturn]] void RaiseFailure(const SolvedSensitivities& solved);

// parameter_table.
void BindParameterTable(pybind11::module_& m);
// sensitivity_table, tolerance_cases, tolerance_study_here and tolerance_summary.
void BindSensitivities(pybind11::module_& m);

}  // namespace tarnivel::python
