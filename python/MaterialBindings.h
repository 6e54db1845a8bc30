// tarnivel._core's material functions: material files checked by the
// program's reader, and melt laws fitted to rheometer data.
#pragma once

#include <pybind11/pybind11.h>

namespace tarnivel::python {

void BindMaterials(pybind11::module_& m);

}  // namespace tarnivel::python
