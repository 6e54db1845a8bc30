// The plot of one converged case: the deviations Q_DIFF1 and Q_DIFF2 and the
// cavity pressures P1 and P2 across the die width.  The charts are drawn by
// the chart library, which is loaded only here, so that a run without --plot
// starts without Qt.
#pragma once

#include <string>

#include "BatchOptions.h"
#include "ModelState.h"

namespace tarnivel::batch {

// Writes `path` in `format` (the name need not end in .svg or .png).  False
// with a message when the chart library cannot be loaded or the file cannot
// be written.
bool WritePlot(const ModelState& state, const std::string& path, PlotFormat format, std::string& error);

}  // namespace tarnivel::batch
