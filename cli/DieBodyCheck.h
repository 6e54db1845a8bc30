// The run's die body checked before any work against everything the run
// varies: the parameters that --set, --sweep, --cases, --optimise,
// --tolerance and a window's columns name, and the widths of its dies.
#pragma once

#include <string>

#include "cli/BatchOptions.h"
#include "solver/FieldTexts.h"
#include "study/OperatingWindow.h"
#include "study/StudyPlan.h"

namespace tarnivel::batch {

struct DieBodyRefusal {
  std::string message;   // empty when the body goes with the run
  int status = kExitOk;  // kExitUsage for a gap the body machines, kExitDataFile for a profile beyond a width
};

// Nothing to refuse for a rigid die.  `plan` and `window` are the run's
// study and operating window once read (null when it has none).
DieBodyRefusal CheckDieBody(const Options& options, const FieldTexts& base, const StudyPlan* plan = nullptr,
                            const OperatingWindow* window = nullptr);

}  // namespace tarnivel::batch
