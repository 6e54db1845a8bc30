// tarnivel._core's uncertainty of a fitted resin: the die's U and entrance
// pressure with the spread the material's fit leaves (study/MaterialUncertainty.h).
#pragma once

#include <pybind11/pybind11.h>

namespace tarnivel::python {

// material_uncertainty_run.
void BindMaterialUncertainty(pybind11::module_& m);

}  // namespace tarnivel::python
