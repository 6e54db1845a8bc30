// tarnivel._core's die-body functions: die_body= of the calls that take a
// material (a path, or a dict read into a value, no file written), and the
// crown search of tarnivel.optimise_crown.
#pragma once

#include <pybind11/pybind11.h>

#include <memory>
#include <string>
#include <vector>

#include "solver/DieBody.h"
#include "solver/ModelState.h"

namespace tarnivel::python {

// A die body given as a dict: its text checked as a die-body file's and read
// into a value.  `record` names it where a path would (the case's texts, the
// CSV's die_body column, the reader's messages).
struct DieBodyValue {
  std::string record;
  std::shared_ptr<const DieBody> body;
};

// The die body of a call and its name in the texts; empty for a rigid die.
struct DieBodyChoice {
  std::string file;
  std::shared_ptr<const DieBody> body;
};

// die_body= (None, a path or a DieBodyValue) read once and checked against
// the parameters the call names (`named`, by index) and the widths of its
// dies, as tarnivel-batch checks --die-body: ValueError with the batch's
// message, OSError-free (a file that cannot be read is a ValueError too).
DieBodyChoice DieBodyOf(const pybind11::object& dieBody, const std::vector<int>& named,
                        const std::vector<double>& widths);

void BindDieBodies(pybind11::module_& m);

}  // namespace tarnivel::python
