// tarnivel-batch --optimise: the design optimiser on the command line.  It
// checks the start and the output files before any work, runs the optimiser
// with a progress bar, prints the start and the optimum side by side and
// writes the optimum's report, plot, data file and the CSV of every
// evaluation.
#pragma once

#include <string>
#include <string_view>

#include "cli/BatchRun.h"
#include "cli/OutputFile.h"
#include "optimise/Optimiser.h"

namespace tarnivel::batch {

// A solving mode as the optimiser uses it.  `evaluate` gives the figures of
// a die; `solve` fills a model state for the report and the plot, with the
// very same figures.
struct SolvingMode {
  std::string_view name;
  SolveMode solveMode = SolveMode::Precise;
  // The optimiser's resolution on this mode (see optimise::Settings): the
  // shooting iteration's figures are good to its tolerance only, so the
  // optimiser cannot vouch for as many digits as on an exact solve.
  double resolution = 1e-7;
  optimise::Evaluator evaluate;
  // False with the mode's message when the die does not solve.
  std::function<bool(const FieldTexts& texts, ModelState& state, std::string& message)> solve;
};

// The shooting iteration of the window, through the same calls as a study's cases.
SolvingMode ShootingMode();

// The precise mode (RunPreciseSolver), exact to rounding: its objective is
// free of the shooting iteration's tolerance noise and exists where that
// iteration gives up.
SolvingMode PreciseMode();

// The mode the optimiser runs on: --mode, or the optimisation's default.
SolvingMode OptimiserMode(const Options& options);

// "NAME: the starting value TEXT is outside FROM:TO" for the first varied
// parameter whose text lies outside its bounds; empty when all are inside.
std::string StartOutsideBounds(const Options& options, const FieldTexts& texts);

// The summary printed at the end (without the output file lines).
std::string OptimiseSummary(const Options& options, std::string_view mode, const optimise::Result& result);

// What the summary says of each varied parameter that lies on a bound.
std::string BoundNotes(const Options& options, const optimise::Result& result);

// The output files of an optimisation, claimed before any work so that a bad
// path costs nothing.
struct OptimiseOutputs {
  PendingFile csv, report, plot, data;
  // kExitOk, or the status with the message shown.
  int Open(const Options& options, BatchIo& io);
};

int RunOptimisation(const Options& options, const FieldTexts& base, BatchIo& io);

}  // namespace tarnivel::batch
