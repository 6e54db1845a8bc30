// Command line of tarnivel-batch: what the user asked for, checked before any
// file is touched or any case is computed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "optimise/CrownOptimiser.h"
#include "optimise/Optimiser.h"
#include "solver/PreciseSolver.h"
#include "study/MeltRequest.h"
#include "study/RunKind.h"
#include "study/StudyPlan.h"
#include "study/ToleranceStudy.h"

namespace tarnivel::batch {

// Exit statuses; --help lists them, scripts depend on them.
enum ExitStatus : int {
  kExitOk = 0,
  kExitUsage = 1,            // bad command line: unknown option or name, malformed range, ...
  kExitDataFile = 2,         // the data file or the cases file cannot be read or is not correct
  kExitNotANumber = 3,       // a parameter text is not a number
  kExitOutput = 4,           // the report, CSV or plot cannot be written
  kExitNotConverged = 5,     // "Sorry, this case does not converge." / precise mode: "No solution found: ..."
  kExitGuardedFailure = 6,   // Code-001 / Code-002: a slot leak cannot be evaluated
  kExitFloatingPoint = 7,    // a floating-point fault (division by zero, overflow, ...)
  kExitNoFeasiblePoint = 8,  // --optimise: no point within the bounds solved (within the pressure limit)
  kExitInterrupted = 130,    // Ctrl-C during a sweep or an optimisation (128 + SIGINT, as shells report it)
};

enum class PlotFormat { Svg, Png };

// What one command line runs; decided before its options are checked against
// it (cli/OptionTable.h).
enum class Run {
  SingleCase,
  Sweep,
  CaseList,
  Optimisation,
  Window,
  WindowOptimisation,
  Sensitivity,
  Tolerance,
  LipSettings,
  MaterialUncertainty,
  Crown,
};

struct Options {
  Run run = Run::SingleCase;
  bool help = false;
  bool version = false;
  std::optional<std::string> dataFile;
  std::optional<std::string> reportFile;          // -o; Result.txt when not given
  std::vector<std::pair<int, std::string>> sets;  // parameter index, text
  std::vector<SweepAxis> sweeps;
  std::optional<std::string> casesFile;   // --cases FILE.csv
  std::optional<std::string> windowFile;  // --window FILE.csv
  std::optional<Shard> shard;
  std::optional<std::string> csvFile;
  std::optional<std::string> pointsCsvFile;  // --points-csv: the dies' figures at every point of a window
  std::optional<std::string> plotFile;
  PlotFormat plotFormat = PlotFormat::Svg;
  int threads = 0;                       // 0: one per core
  SolveMode mode = SolveMode::Shooting;  // --mode, or the run's default (study/RunKind.h)
  bool modeGiven = false;
  // --optimise and the options that only go with it.
  std::vector<optimise::VariedParameter> optimise;
  optimise::Objective objective = optimise::Objective::Uniformity;  // --objective, or the optimiser's default
  bool objectiveGiven = false;
  std::optional<double> maxPressureMPa;
  std::optional<int> maxEvaluations;
  std::optional<std::string> dataOutFile;          // --write-data
  std::optional<std::string> materialFile;         // --material FILE.toml
  std::optional<std::string> dieBodyFile;          // --die-body FILE.toml
  std::optional<std::string> thermalFile;          // --thermal FILE.toml
  std::optional<std::string> temperaturesCsvFile;  // --temperatures-csv FILE
  // --set of the thermal model's numbers: FindThermalParameter's index, text.
  std::vector<std::pair<int, std::string>> thermalSets;
  std::optional<std::string> temperatureText;  // --temperature CELSIUS, checked to be a number
  // --sensitivity, --tolerance and the options that only go with the latter.
  bool sensitivity = false;
  std::vector<Tolerance> tolerances;
  std::optional<std::size_t> samples;
  std::optional<std::uint64_t> seed;
  std::optional<ToleranceDistribution> distribution;
  std::optional<double> minUniformity;
  // --optimise-crown SLOT:K (its slot and K) and the options that only go with it.
  std::optional<optimise::CrownRequest> crown;
  std::optional<double> crownRangeUm;  // --crown-range MICRONS
  bool crownFreeMean = false;          // --crown-free-mean
  // --set-lip and the options that go with it.
  bool setLip = false;
  std::optional<std::string> lipFile;                      // --lip FILE.toml
  std::optional<double> smoothing;                         // --smoothing MU
  std::optional<std::string> measuredFile;                 // --measured FILE.csv
  std::optional<std::pair<double, double>> measuredRange;  // --measured-range FROM:TO
  std::optional<std::string> interactionCsvFile;           // --interaction-csv FILE
  std::optional<std::string> profileCsvFile;               // --profile-csv FILE
  // --write-die-body FILE.toml: the crowned body (--optimise-crown) or the
  // body with the lip's settings (--set-lip).
  std::optional<std::string> dieBodyOutFile;
  bool materialUncertainty = false;  // --material-uncertainty: the fit's covariance through the die

  bool isSweep() const { return !sweeps.empty(); }
  bool isOptimisation() const { return !optimise.empty(); }
  bool isStudy() const { return isSweep() || casesFile.has_value(); }
  // --plot of a study: the map of a whole grid of two swept parameters.
  bool drawsStudyMap() const { return plotFile && sweeps.size() == 2 && !casesFile && !shard; }
  bool isToleranceStudy() const { return !tolerances.empty(); }
  // The settings of the tolerance study, with the defaults filled in.
  ToleranceSettings toleranceSettings() const;
  bool hasWindow() const { return windowFile.has_value(); }
};

// The parameters --set, --sweep and --optimise name, in that order, each with
// its option (a swept temperature is none of them).
std::vector<NamedParameter> ParametersNamedByOptions(const Options& options);

struct ParsedCommandLine {
  Options options;
  std::string error;  // empty when the command line is fine
  bool ok() const { return error.empty(); }
};

// Checks everything that can be checked without touching a file: option
// syntax, parameter names, ranges, grid size, which options go together.
// --help and --version stop the reading: what follows them is not checked.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

// Parsers of single option values; on failure they return nothing and say why.
std::optional<std::pair<int, std::string>> ParseSet(std::string_view text, std::string& error);
std::optional<SweepAxis> ParseSweep(std::string_view text, std::string& error);
std::optional<optimise::VariedParameter> ParseOptimiseRange(std::string_view text, std::string& error);
std::optional<Shard> ParseShard(std::string_view text, std::string& error);
std::optional<Tolerance> ParseTolerance(std::string_view text, std::string& error);

std::string VersionText();  // "tarnivel-batch VERSION" and a newline

}  // namespace tarnivel::batch
