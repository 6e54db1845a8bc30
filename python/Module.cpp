// tarnivel._core: the solver, the report writer and the study runner for Python.
//
// Parameters arrive as Python numbers and go into the model state through the
// same texts and the same reader as in tarnivel-batch: a double printed with
// the fewest digits that read back as itself is read back exactly, so a case
// gives the batch's figures bit for bit.
#include <pybind11/pybind11.h>

#include "python/Arguments.h"
#include "python/CrownBindings.h"
#include "python/DieBodyBindings.h"
#include "python/LipBindings.h"
#include "python/MaterialBindings.h"
#include "python/Results.h"
#include "python/SensitivityBindings.h"
#include "python/StudyBindings.h"
#include "python/UncertaintyBindings.h"
#include "python/WindowBindings.h"

PYBIND11_MODULE(_core, m) {
  using namespace tarnivel::python;
  BindResults(m);
  BindArguments(m);
  BindWindows(m);
  BindCrown(m);
  BindParameterTable(m);
  BindStudies(m);
  BindLipSettings(m);
  BindSensitivities(m);
  BindMaterialUncertainty(m);
  BindGrid(m);
  BindMaterials(m);
  BindDieBodies(m);
}
