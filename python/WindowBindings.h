// tarnivel._core's operating windows and the optimiser over them.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "optimise/WindowOptimiser.h"
#include "python/Arguments.h"
#include "study/OperatingWindow.h"

namespace tarnivel::python {

// A window from a path (read as tarnivel-batch --window reads it) or from an
// iterable of dicts: parameter names, and "label" and "weight".  Every point
// names the same parameters, those any point names: a point that leaves one
// out takes the base value of it.
OperatingWindow WindowOf(const pybind11::handle& points, const Values& base, std::vector<RowMelt>& melts);

optimise::Objective ObjectiveOf(const std::string& name, bool window);

// window_table and optimise_run.
void BindWindows(pybind11::module_& m);

}  // namespace tarnivel::python
