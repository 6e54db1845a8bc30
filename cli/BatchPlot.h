// The plot of one converged case: the deviations Q_DIFF1 and Q_DIFF2 and the
// cavity pressures P1 and P2 across the die width, drawn with Qt Charts
// without a window or a display.
#pragma once

#include <string>

#include "BatchOptions.h"
#include "ModelState.h"

namespace tarnivel::batch {

inline constexpr int kPlotWidth = 1200;   // px, also the SVG's view box
inline constexpr int kPlotHeight = 1350;

// Writes `path` in `format` (the name need not end in .svg or .png).  Starts
// Qt on the offscreen platform the first time, unless QT_QPA_PLATFORM says
// otherwise.  False with a message when the file cannot be written.
bool WritePlot(const ModelState& state, const std::string& path, PlotFormat format, std::string& error);

}  // namespace tarnivel::batch
