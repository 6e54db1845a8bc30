// What tarnivel-batch does once its command line is known: one case through
// the window's calculation command, or a study through the sweep runner.
// Nothing here needs Qt; the plot is drawn by a function handed in.
#pragma once

#include <atomic>
#include <functional>
#include <iosfwd>
#include <string>

#include "BatchOptions.h"
#include "Calculation.h"

namespace tarnivel::batch {

// Draws the converged case to `path` (a temporary name: the format is given,
// not taken from the name); false with a message when it cannot.
using PlotWriter =
    std::function<bool(const ModelState& state, const std::string& path, PlotFormat format, std::string& error)>;

struct BatchIo {
  std::ostream& out;  // the summary of a case; the CSV when --csv is not given
  std::ostream& err;  // messages and the progress bar
  bool progressBar = false;
  const std::atomic<bool>* stop = nullptr;  // Ctrl-C
  PlotWriter plot;                          // empty when this build cannot draw
  unsigned cores = 1;
};

int RunBatch(const Options& options, BatchIo& io);

// The 21 texts of the run before any --sweep: the data file's values (all 21,
// locked ones included) or the default texts, then every --set.  The result
// file name is the -o name or Result.txt.
struct BaseTexts {
  int status = kExitOk;
  std::string message;  // when status is not kExitOk
  FieldTexts texts;
};
BaseTexts BuildFieldTexts(const Options& options);

// Index of the first text that is not a number, in reading order, or -1.
int FirstTextNotANumber(const FieldTexts& texts);

int ExitStatusFor(const CalculationOutcome& outcome);

// "[#######.............]  35%  350/1000 cases" after a carriage return.
std::string ProgressLine(std::size_t finished, std::size_t total);

// The flag Ctrl-C sets during a study; a second Ctrl-C ends the program at once.
const std::atomic<bool>& InstallInterruptHandler();

}  // namespace tarnivel::batch
