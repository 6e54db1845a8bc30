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

// Draws the plot in `format` into `bytes`.  Qt starts on the offscreen
// platform whatever the environment says.  False with a message when the
// drawing fails.
bool DrawPlot(const ModelState& state, PlotFormat format, std::string& bytes, std::string& error);

}  // namespace tarnivel::batch
