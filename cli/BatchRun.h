// What tarnivel-batch does once its command line is known: one case through
// the window's calculation command, or a study through the sweep runner.
// Nothing here needs Qt; the plot is drawn by a function handed in.
#pragma once

#include <atomic>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "cli/BatchOptions.h"
#include "cli/BatchOutput.h"
#include "study/Calculation.h"

namespace tarnivel::batch {

// One converged die of a plot; `name` labels its curves when several dies are
// overlaid.
struct PlottedDie {
  const ModelState* state = nullptr;
  std::string name;
};

// Draws the dies (one, or several overlaid) into `bytes` in the given format;
// false with a message when it cannot.
using PlotWriter =
    std::function<bool(const std::vector<PlottedDie>& dies, PlotFormat format, std::string& bytes, std::string& error)>;

// The map of a two-parameter study as the chart library draws it: cell
// (i, j) at (x[i], y[j]) holds values[j * x.size() + i] (NaN: none) and the
// index of its outcome in failureNames when it failed (-1 when not).
struct StudyMap {
  std::string title, xName, yName, valueName;
  std::vector<double> x, y, values;
  std::vector<int> failure;
  std::vector<std::string> failureNames;
  bool higherIsBetter = true;
  bool logUnevenness = false;  // the values are log10(1 - U)
};

using MapWriter = std::function<bool(const StudyMap& map, PlotFormat format, std::string& bytes, std::string& error)>;

// One die's figures at the points of an operating window, for the window's
// plot: NaN where a point did not solve.
struct PlottedWindowDie {
  std::string name;  // labels its curves when several dies are overlaid
  std::vector<double> uniformity;
  std::vector<double> pressureMPa;
};

// Draws U and the entrance pressure across the points named by `labels`.
using WindowPlotWriter =
    std::function<bool(const std::vector<std::string>& labels, const std::vector<PlottedWindowDie>& dies,
                       PlotFormat format, std::string& bytes, std::string& error)>;

// A lip's settings: the exit flow of the dies before and after, and the bolt
// moves (x cm, move um) as bars.
using LipPlotWriter =
    std::function<bool(const std::vector<PlottedDie>& dies, const std::vector<double>& boltXCm,
                       const std::vector<double>& movesUm, PlotFormat format, std::string& bytes, std::string& error)>;

struct BatchIo {
  std::ostream& out;  // the summary of a case; the CSV when --csv is not given
  std::ostream& err;  // messages and the progress bar
  bool progressBar = false;
  const std::atomic<bool>* stop = nullptr;  // Ctrl-C, SIGTERM or SIGHUP
  PlotWriter plot;                          // empty when this build cannot draw
  unsigned cores = 1;
  MapWriter map;                // the map of a two-parameter study; empty when this build cannot draw
  WindowPlotWriter windowPlot;  // empty when this build cannot draw
  LipPlotWriter lipPlot;        // empty when this build cannot draw
};

int RunBatch(const Options& options, BatchIo& io);

// The 21 texts of the run before any --sweep: the data file's values (all 21,
// locked ones included) or the default texts, then every --set.  The result
// file name is the -o name or Result.txt.
struct BaseTexts {
  int status = kExitOk;
  std::string message;            // when status is not kExitOk
  bool dataFileUnopened = false;  // the data file could not be opened: the message adds its name and reason
  std::string warning;            // to show before the run: the data file's material changed since
  FieldTexts texts;
};
BaseTexts BuildFieldTexts(const Options& options);

// The melt columns of a list file (a --cases or --window file), to be checked
// against the run's options before any of its rows is solved.
struct ListMelt {
  std::string option;           // "--cases" or "--window"
  std::string path;             // the file
  std::vector<int> parameters;  // its parameter columns
  bool materialColumn = false;  // it has a material column
  bool temperatureColumn = false;
  std::vector<std::string> materials;  // every row's material file (paths as the rows resolved them)
};

// Why the list's melt columns cannot be used with `options`, with `status`
// set, or nothing: a temperature without a material, parameters 16-19 beside a
// material file, a temperature given twice, a material file that cannot be
// read (each read once, into the material files of `texts`, which the list's
// cases then share).
std::string ListMeltError(const Options& options, const ListMelt& list, FieldTexts& texts, int& status);

int ExitStatusFor(const CalculationOutcome& outcome);

// The flag Ctrl-C (SIGINT), SIGTERM and SIGHUP set during a study or an
// optimisation; a second one of them ends the program at once.
const std::atomic<bool>& InstallInterruptHandler();
// 128 + the number of the signal that set the flag, as shells report a
// program ended by it (130 when none was caught).
int InterruptedStatus();

}  // namespace tarnivel::batch
