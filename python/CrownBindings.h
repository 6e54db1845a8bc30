// tarnivel._core's crown: the crown search of tarnivel.optimise_crown.
#pragma once

#include <pybind11/pybind11.h>

namespace tarnivel::python {

void BindCrown(pybind11::module_& m);

}  // namespace tarnivel::python
