// The plot of one converged case: the deviations Q_DIFF1 and Q_DIFF2 and the
// cavity pressures P1 and P2 across the die width.  The charts are drawn by
// the chart library, which is loaded only here, so that a run without --plot
// starts without Qt.
#pragma once

#include <string>
#include <vector>

#include "cli/BatchOptions.h"
#include "cli/BatchRun.h"
#include "solver/ModelState.h"

namespace tarnivel::batch {

// Draws the plot of the dies (overlaid when more than one) in `format` into
// `bytes`; the caller writes the file.  Qt starts on the offscreen platform
// whatever the environment says.  False with a message when the chart library
// cannot be loaded or the drawing fails.
bool DrawPlot(const std::vector<PlottedDie>& dies, PlotFormat format, std::string& bytes, std::string& error);

// Draws the map of a two-parameter study the same way.
bool DrawMap(const StudyMap& map, PlotFormat format, std::string& bytes, std::string& error);

// The window's plot: U and the entrance pressure of the dies across the points.
bool DrawWindowPlot(const std::vector<std::string>& labels, const std::vector<PlottedWindowDie>& dies,
                    PlotFormat format, std::string& bytes, std::string& error);

// A lip's settings: the exit flow of the dies and the bolt moves as bars.
bool DrawLipPlot(const std::vector<PlottedDie>& dies, const std::vector<double>& boltXCm,
                 const std::vector<double>& movesUm, PlotFormat format, std::string& bytes, std::string& error);

}  // namespace tarnivel::batch
