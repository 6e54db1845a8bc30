// tarnivel._core's material functions: material files checked by the
// program's reader, and melt laws fitted to rheometer data.
#pragma once

#include <pybind11/pybind11.h>

#include <memory>
#include <string>

#include "solver/Material.h"

namespace tarnivel::python {

// A material given as a dict: its text checked as a material file's and
// read into a value, no file written.  `record` names it where a path would
// (the case's texts and the reader's messages).
struct MaterialValue {
  std::string record;
  std::shared_ptr<const ResolvedMaterial> material;
};

void BindMaterials(pybind11::module_& m);

}  // namespace tarnivel::python
