// --optimise-crown SLOT:K: the machined gap profile of a slot that makes the
// die with its body most even under load (optimise/CrownOptimiser.h), alone
// or over an operating window.
#pragma once

#include "cli/BatchRun.h"

namespace tarnivel::batch {

int RunCrown(const Options& options, const FieldTexts& base, BatchIo& io);

}  // namespace tarnivel::batch
