// tarnivel._core's lip settings: the bolts of tarnivel-batch --set-lip.
#pragma once

#include <pybind11/pybind11.h>

namespace tarnivel::python {

void BindLipSettings(pybind11::module_& m);

}  // namespace tarnivel::python
