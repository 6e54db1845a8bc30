// tarnivel-batch --window: the die at every point of an operating window, and
// the optimisation of the die over the window.
#pragma once

#include <optional>
#include <vector>

#include "cli/BatchRun.h"
#include "optimise/WindowOptimiser.h"
#include "study/OperatingWindow.h"

namespace tarnivel::batch {

// The table of a window's evaluation: one row per point (label, U, 1 - U,
// max |Q_DIFF2|, entrance pressure), then the worst point, the weighted mean
// and the spread.
std::string WindowTable(const OperatingWindow& window, const WindowEvaluation& evaluation);

// The summary of an optimisation over a window: the start, the single-point
// optimum and the window optimum side by side, each judged over the window.
std::string WindowOptimiseSummary(const Options& options, std::string_view mode, const OperatingWindow& window,
                                  const optimise::WindowOptimisation& run);

// The window's melt columns checked as a cases file's are, its points'
// material files read once each into those of `texts`, and each point that
// names a material and no temperature given its temperature; the exit
// status, with the message shown when it is not kExitOk.
int CheckWindowMelt(const Options& options, OperatingWindow& window, FieldTexts& texts, BatchIo& io);

// The --window file read and checked before any work: against --set and the
// parameters `optimised` over it, against the die body, and its points'
// melts read into `texts` (CheckWindowMelt).  Nothing, with the message shown
// and `status` set, when the window cannot be used.
std::optional<OperatingWindow> ReadCheckedWindow(const Options& options, FieldTexts& texts,
                                                 const std::vector<int>& optimised, BatchIo& io, int& status);

// --window without --optimise, and with it.
int RunWindow(const Options& options, const FieldTexts& base, BatchIo& io);

// The points of `evaluation` that a material's warnings name, as one summary
// after the window's table (nothing without a material).
void SayWindowWarnings(const OperatingWindow& window, const WindowEvaluation& evaluation, BatchIo& io);

}  // namespace tarnivel::batch
