#include "cli/BatchOptions.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <functional>
#include <string_view>
#include <utility>

#include <CLI/CLI.hpp>

#include "optimise/Optimiser.h"
#include "report/Report.h"
#include "solver/ModelState.h"
#include "solver/NumberText.h"
#include "solver/PreciseDiagnostics.h"
#include "study/CaseMaterial.h"
#include "study/CsvText.h"
#include "study/Study.h"
#include "study/StudyCsv.h"
#include "study/StudyPlan.h"

namespace tarnivel::batch {

namespace {

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// The parameter index of `name`, or -1 with a message that helps to fix it.
int LookUpParameter(std::string_view name, std::string_view option, std::string& error) {
  const int k = FindParameter(name);
  if (k >= 0) return k;
  error = std::string(option) + ": unknown parameter name '" + std::string(name) + "'";
  for (const ParameterInfo& p : kParameters) {
    if (EqualIgnoringCase(p.name, name)) {
      error += " (did you mean " + std::string(p.name) + "?)";
      return -1;
    }
  }
  error += "; the names are " + ParameterNames();
  return -1;
}

std::optional<long long> ParseWholeNumber(std::string_view text) {
  long long value = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  const auto [end, ec] = std::from_chars(first, last, value);
  if (text.empty() || ec != std::errc() || end != last) return std::nullopt;
  return value;
}

std::optional<double> ParseBound(std::string_view text) { return TryTextToFloat(text, '.'); }

bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && EqualIgnoringCase(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace

std::optional<std::pair<int, std::string>> ParseSet(std::string_view text, std::string& error) {
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos || equals == 0) {
    error = "--set expects NAME=TEXT, got '" + std::string(text) + "'";
    return std::nullopt;
  }
  const int k = LookUpParameter(text.substr(0, equals), "--set", error);
  if (k < 0) return std::nullopt;
  // The text goes to the calculation unchanged, as a field text would; it is
  // converted (and rejected if it is no number) when the case runs.
  return std::make_pair(k, std::string(text.substr(equals + 1)));
}

std::optional<SweepAxis> ParseSweep(std::string_view text, std::string& error) {
  const std::string usage = "--sweep expects NAME=FROM:TO:COUNT, got '" + std::string(text) + "'";
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos || equals == 0) {
    error = usage;
    return std::nullopt;
  }
  SweepAxis axis;
  // The melt temperature sweeps like a parameter (with --material).
  axis.parameter = text.substr(0, equals) == "temperature" ? kTemperatureColumn
                                                           : LookUpParameter(text.substr(0, equals), "--sweep", error);
  if (axis.parameter < 0) return std::nullopt;
  const std::string name(axis.parameter == kTemperatureColumn ? "temperature" : kParameters[axis.parameter].name);

  const std::string_view range = text.substr(equals + 1);
  const std::size_t colon1 = range.find(':');
  const std::size_t colon2 = colon1 == std::string_view::npos ? colon1 : range.find(':', colon1 + 1);
  if (colon2 == std::string_view::npos || range.find(':', colon2 + 1) != std::string_view::npos) {
    error = usage;
    return std::nullopt;
  }
  const std::string_view fromText = range.substr(0, colon1);
  const std::string_view toText = range.substr(colon1 + 1, colon2 - colon1 - 1);
  const std::string_view countText = range.substr(colon2 + 1);

  const std::optional<double> from = ParseBound(fromText);
  const std::optional<double> to = ParseBound(toText);
  if (!from || !to) {
    error = "--sweep " + name + ": " + (from ? "TO '" + std::string(toText) : "FROM '" + std::string(fromText)) +
            "' is not a number (use a point as the decimal separator)";
    return std::nullopt;
  }
  const std::optional<long long> count = ParseWholeNumber(countText);
  if (!count || *count < 1) {
    error = "--sweep " + name + ": COUNT must be a whole number of at least 1, got '" + std::string(countText) + "'";
    return std::nullopt;
  }
  if (*count > kMaxCases) {
    error = "--sweep " + name + ": COUNT " + std::string(countText) + " is more than the " + std::to_string(kMaxCases) +
            " cases a study may have";
    return std::nullopt;
  }
  axis.from = *from;
  axis.to = *to;
  axis.count = static_cast<int>(*count);
  error = AxisRangeError(axis);
  if (!error.empty()) return std::nullopt;
  return axis;
}

std::optional<OptimiseRange> ParseOptimiseRange(std::string_view text, std::string& error) {
  const std::string usage = "--optimise expects NAME=FROM:TO, got '" + std::string(text) + "'";
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos || equals == 0) {
    error = usage;
    return std::nullopt;
  }
  OptimiseRange range;
  range.parameter = LookUpParameter(text.substr(0, equals), "--optimise", error);
  if (range.parameter < 0) return std::nullopt;
  const std::string name(kParameters[range.parameter].name);
  const std::string_view bounds = text.substr(equals + 1);
  const std::size_t colon = bounds.find(':');
  if (colon == std::string_view::npos || bounds.find(':', colon + 1) != std::string_view::npos) {
    error = usage;
    return std::nullopt;
  }
  const std::string_view fromText = bounds.substr(0, colon);
  const std::string_view toText = bounds.substr(colon + 1);
  const std::optional<double> from = ParseBound(fromText);
  const std::optional<double> to = ParseBound(toText);
  if (!from || !to) {
    error = "--optimise " + name + ": " + (from ? "TO '" + std::string(toText) : "FROM '" + std::string(fromText)) +
            "' is not a number (use a point as the decimal separator)";
    return std::nullopt;
  }
  if (!(*from < *to) || !std::isfinite(*to - *from)) {
    error = "--optimise " + name + ": the bounds " + std::string(bounds) + " are not a range (FROM must be below TO)";
    return std::nullopt;
  }
  range.from = *from;
  range.to = *to;
  return range;
}

std::string_view ObjectiveName(OptimiseObjective objective) {
  switch (objective) {
    case OptimiseObjective::Uniformity:
      return "uniformity";
    case OptimiseObjective::MaxDeviation:
      return "max-deviation";
    case OptimiseObjective::WorstUniformity:
      return "worst-uniformity";
    case OptimiseObjective::MeanUniformity:
      return "mean-uniformity";
  }
  return "uniformity";
}

std::optional<Shard> ParseShard(std::string_view text, std::string& error) {
  const std::size_t slash = text.find('/');
  const std::optional<long long> k = ParseWholeNumber(text.substr(0, slash));
  const std::optional<long long> n =
      slash == std::string_view::npos ? std::nullopt : ParseWholeNumber(text.substr(slash + 1));
  if (!k || !n || *n < 1 || *n > kMaxShards || *k < 1 || *k > *n) {
    error = "--shard expects K/N, the K-th of N slices with 1 <= K <= N <= " + std::to_string(kMaxShards) + ", got '" +
            std::string(text) + "'";
    return std::nullopt;
  }
  return Shard{static_cast<int>(*k), static_cast<int>(*n)};
}

std::optional<Tolerance> ParseTolerance(std::string_view text, std::string& error) {
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos || equals == 0) {
    error = "--tolerance expects NAME=DELTA, got '" + std::string(text) + "'";
    return std::nullopt;
  }
  Tolerance tolerance;
  tolerance.parameter = LookUpParameter(text.substr(0, equals), "--tolerance", error);
  if (tolerance.parameter < 0) return std::nullopt;
  const std::string_view deltaText = text.substr(equals + 1);
  const std::optional<double> delta = ParseBound(deltaText);
  if (!delta || !(*delta >= 0.0)) {
    error = "--tolerance " + std::string(kParameters[tolerance.parameter].name) +
            ": DELTA must be a number of at least 0, got '" + std::string(deltaText) + "'";
    return std::nullopt;
  }
  tolerance.delta = *delta;
  return tolerance;
}

ToleranceSettings Options::toleranceSettings() const {
  ToleranceSettings settings;
  settings.tolerances = tolerances;
  settings.samples = samples.value_or(kDefaultToleranceSamples);
  settings.seed = seed.value_or(kDefaultToleranceSeed);
  settings.distribution = distribution.value_or(ToleranceDistribution::Uniform);
  return settings;
}

namespace {

constexpr long long kMaxThreads = 1024;

// The first mistake on the command line, in argument order: the callbacks
// below run while CLI11 reads the arguments, so throwing stops the reading
// there.  Not a std::exception, so that nothing in CLI11 can catch it.
struct UsageError {
  std::string message;
};

// --help or --version: the rest of the command line is not read.
struct StopReading {};

// CLI11 2.1 reads "--name=" as "--name" followed by the next argument.  No
// argument can contain a NUL, so one appended keeps the empty value empty;
// Restore takes it off whatever CLI11 hands back.
std::string Protect(const std::string& arg) {
  const bool emptyValue = arg.size() > 2 && arg.rfind("--", 0) == 0 && arg.find('=') == arg.size() - 1;
  return emptyValue ? arg + '\0' : arg;
}

std::string Restore(std::string text) {
  if (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

// Reads the arguments into Options.  CLI11 splits them into options and
// values (--name=value, --name value, -xvalue, -x value, --) and calls each
// option's check as soon as the option is read; the operands, the unknown
// options and --help/--version it leaves over, in order, and they are read
// here between two options, so that the first mistake is the one reported.
class CommandLineReader {
 public:
  explicit CommandLineReader(Options& options) : o_(options) { DeclareOptions(); }

  // Throws UsageError or StopReading.
  void Read(const std::vector<std::string>& args) {
    std::vector<std::string> reversed;  // CLI11 takes the arguments last first
    for (auto arg = args.rbegin(); arg != args.rend(); ++arg) reversed.push_back(Protect(*arg));
    bool clash = false;
    try {
      app_.parse(std::move(reversed));
    } catch (const CLI::ArgumentMismatch&) {
      // Only the last argument can be an option without its value.
      ReadLeftOversSoFar();
      throw UsageError{"option " + Restore(args.back()) + " needs a value"};
    } catch (const CLI::RequiresError&) {
      clash = true;
    } catch (const CLI::ExcludesError&) {
      clash = true;
    }
    ReadLeftOversSoFar();
    CheckEachParameterOnce();
    CheckMaterialOptions();
    // --csv and -j need a study (a grid or a list) or an optimisation, --shard
    // a study; CLI11 cannot say "either".
    const bool runsMany = o_.isStudy() || o_.isOptimisation() || o_.hasWindow() || o_.isToleranceStudy();
    if (o_.sensitivity || o_.isToleranceStudy()) CheckSensitivityOptions();
    CheckToleranceOnlyOptions();
    // A window's own evaluation writes no report; an optimisation over it does with -o.
    const bool windowReport = o_.hasWindow() && !o_.isOptimisation() && o_.reportFile;
    clash = clash || windowReport || (!runsMany && !o_.sensitivity && (o_.csvFile || o_.threads > 0)) ||
            (!o_.isStudy() && o_.shard) || (o_.plotFile && o_.isStudy() && !o_.drawsStudyMap());
    if (clash) throw UsageError{ClashMessage()};
    CheckOptimiseOnlyOptions();
    if (o_.pointsCsvFile && !o_.hasWindow()) throw UsageError{"--points-csv needs --window"};
    CheckObjective();
    if (o_.isSweep()) CheckGridSize();
  }

 private:
  void DeclareOptions() {
    app_.set_help_flag();  // --help prints the program's own text, read with the left-overs
    app_.allow_extras();
    CLI::Option* sweep = AddOption("--sweep", [this](const std::string& text) { StoreSweep(text); });
    CLI::Option* cases = AddFileOption("--cases")->excludes(sweep);
    CLI::Option* window = AddFileOption("--window")->excludes(sweep)->excludes(cases);
    AddOption("--set", [this](const std::string& text) { StoreSet(text); });
    for (const std::string name : {"-o", "--output"}) AddFileOption(name)->excludes(sweep)->excludes(cases);
    // --plot draws a single case, or the map of a grid of two parameters: checked in Read.
    AddFileOption("--plot");
    // --csv and -j go with a study or an optimisation: checked in Read.
    AddFileOption("--csv");
    AddFileOption("--points-csv");  // with --window: checked in Read
    AddOption("-j,--jobs", [this](const std::string& n) { StoreThreads(n); });
    CLI::Option* shard = AddOption("--shard", [this](const std::string& text) { StoreShard(text); })->excludes(window);
    AddOption("--optimise", [this](const std::string& text) { StoreOptimise(text); })
        ->excludes(sweep)
        ->excludes(cases)
        ->excludes(shard);
    AddOption("--objective", [this](const std::string& text) { StoreObjective(text); });
    AddOption("--max-pressure", [this](const std::string& text) { StoreMaxPressure(text); });
    AddOption("--max-evaluations", [this](const std::string& text) { StoreMaxEvaluations(text); });
    AddFileOption("--write-data");
    AddOption("--mode", [this](const std::string& mode) { StoreMode(mode); });
    AddFileOption("--material");
    AddOption("--temperature", [this](const std::string& text) { StoreTemperature(text); });
    app_.add_flag_callback("--sensitivity",
                           [this] {
                             ReadLeftOversSoFar();
                             o_.sensitivity = true;
                           })
        ->trigger_on_parse();
    AddOption("--tolerance", [this](const std::string& text) { StoreTolerance(text); });
    AddOption("--samples", [this](const std::string& text) { StoreSamples(text); });
    AddOption("--seed", [this](const std::string& text) { StoreSeed(text); });
    AddOption("--distribution", [this](const std::string& text) { StoreDistribution(text); });
    AddOption("--min-uniformity", [this](const std::string& text) { StoreMinUniformity(text); });
  }

  CLI::Option* AddFileOption(const std::string& name) {
    return AddOption(name, [this, name](const std::string& file) { StoreFile(name, file); });
  }

  // An option that takes one value and may be repeated; `store` checks the
  // value and keeps it.
  CLI::Option* AddOption(const std::string& name, std::function<void(const std::string&)> store) {
    auto read = [this, store = std::move(store)](const std::string& value) {
      ReadLeftOversSoFar();
      store(Restore(value));
    };
    return app_.add_option_function<std::string>(name, read)->trigger_on_parse();
  }

  // Each of these options names one file; a second one is a slip, not a change of mind.
  void StoreFile(const std::string& option, const std::string& file) {
    std::optional<std::string>& slot = option == "--csv"          ? o_.csvFile
                                       : option == "--points-csv" ? o_.pointsCsvFile
                                       : option == "--plot"       ? o_.plotFile
                                       : option == "--cases"      ? o_.casesFile
                                       : option == "--window"     ? o_.windowFile
                                       : option == "--write-data" ? o_.dataOutFile
                                       : option == "--material"   ? o_.materialFile
                                                                  : o_.reportFile;
    if (slot) throw UsageError{"option " + option + " is given more than once"};
    slot = file;
    if (option != "--plot") return;
    if (EndsWithIgnoringCase(file, ".svg")) {
      o_.plotFormat = PlotFormat::Svg;
    } else if (EndsWithIgnoringCase(file, ".png")) {
      o_.plotFormat = PlotFormat::Png;
    } else {
      throw UsageError{"--plot: the file name must end in .svg or .png, got '" + file + "'"};
    }
  }

  void StoreThreads(const std::string& text) {
    const std::optional<long long> n = ParseWholeNumber(text);
    if (!n || *n < 1 || *n > kMaxThreads) {
      throw UsageError{"-j: the number of threads must be a whole number from 1 to " + std::to_string(kMaxThreads) +
                       ", got '" + text + "'"};
    }
    o_.threads = static_cast<int>(*n);
  }

  void StoreShard(const std::string& text) {
    if (o_.shard) throw UsageError{"option --shard is given more than once"};
    std::string error;
    o_.shard = ParseShard(text, error);
    if (!o_.shard) throw UsageError{error};
  }

  void StoreMode(const std::string& text) {
    if (o_.modeGiven) throw UsageError{"option --mode is given more than once"};
    const std::optional<SolveMode> mode = ParseSolveMode(text);
    if (!mode) throw UsageError{"--mode: MODE must be shooting or precise, got '" + text + "'"};
    o_.mode = *mode;
    o_.modeGiven = true;
  }

  void StoreTemperature(const std::string& text) {
    if (o_.temperatureText) throw UsageError{"option --temperature is given more than once"};
    if (!ParseBound(text)) {
      throw UsageError{"--temperature: CELSIUS must be a number (use a point as the decimal separator), got '" + text +
                       "'"};
    }
    o_.temperatureText = text;
  }

  void StoreSet(const std::string& text) {
    std::string error;
    auto set = ParseSet(text, error);
    if (!set) throw UsageError{error};
    o_.sets.push_back(std::move(*set));
  }

  void StoreOptimise(const std::string& text) {
    std::string error;
    auto range = ParseOptimiseRange(text, error);
    if (!range) throw UsageError{error};
    o_.optimise.push_back(*range);
  }

  void StoreObjective(const std::string& text) {
    if (objectiveGiven_) throw UsageError{"option --objective is given more than once"};
    objectiveGiven_ = true;
    if (text == "uniformity") {
      o_.objective = OptimiseObjective::Uniformity;
    } else if (text == "max-deviation") {
      o_.objective = OptimiseObjective::MaxDeviation;
    } else if (text == "worst-uniformity") {
      o_.objective = OptimiseObjective::WorstUniformity;
    } else if (text == "mean-uniformity") {
      o_.objective = OptimiseObjective::MeanUniformity;
    } else {
      throw UsageError{"--objective must be uniformity or max-deviation, got '" + text +
                       "' (with --window: worst-uniformity or mean-uniformity)"};
    }
  }

  // A window is judged by its worst or mean uniformity (worst by default), a
  // single point by its uniformity or largest deviation.
  void CheckObjective() {
    const bool overWindow =
        o_.objective == OptimiseObjective::WorstUniformity || o_.objective == OptimiseObjective::MeanUniformity;
    if (!o_.hasWindow() && overWindow) {
      throw UsageError{"--objective " + std::string(ObjectiveName(o_.objective)) + " needs --window"};
    }
    if (o_.hasWindow() && objectiveGiven_ && !overWindow) {
      throw UsageError{"--objective " + std::string(ObjectiveName(o_.objective)) +
                       " judges a single point; with --window give worst-uniformity or mean-uniformity"};
    }
    if (o_.hasWindow() && !objectiveGiven_) o_.objective = OptimiseObjective::WorstUniformity;
  }

  void StoreMaxPressure(const std::string& text) {
    if (o_.maxPressureMPa) throw UsageError{"option --max-pressure is given more than once"};
    const std::optional<double> limit = ParseBound(text);
    if (!limit || !(*limit > 0)) {
      throw UsageError{"--max-pressure: the limit must be a number of MPa above 0, got '" + text + "'"};
    }
    o_.maxPressureMPa = *limit;
  }

  void StoreMaxEvaluations(const std::string& text) {
    if (o_.maxEvaluations) throw UsageError{"option --max-evaluations is given more than once"};
    const std::optional<long long> n = ParseWholeNumber(text);
    if (!n || *n < optimise::kMinEvaluations || *n > kMaxCases) {
      throw UsageError{"--max-evaluations: N must be a whole number from " + std::to_string(optimise::kMinEvaluations) +
                       " to " + std::to_string(kMaxCases) + ", got '" + text + "'"};
    }
    o_.maxEvaluations = static_cast<int>(*n);
  }

  void StoreTolerance(const std::string& text) {
    std::string error;
    auto tolerance = ParseTolerance(text, error);
    if (!tolerance) throw UsageError{error};
    for (const Tolerance& given : o_.tolerances) {
      if (given.parameter == tolerance->parameter) {
        throw UsageError{"parameter " + std::string(kParameters[given.parameter].name) +
                         " is given more than once by --tolerance"};
      }
    }
    o_.tolerances.push_back(*tolerance);
  }

  void StoreSamples(const std::string& text) {
    if (o_.samples) throw UsageError{"option --samples is given more than once"};
    const std::optional<long long> n = ParseWholeNumber(text);
    if (!n || *n < 1 || *n > kMaxCases) {
      throw UsageError{"--samples: N must be a whole number from 1 to " + std::to_string(kMaxCases) + ", got '" + text +
                       "'"};
    }
    o_.samples = static_cast<std::size_t>(*n);
  }

  void StoreSeed(const std::string& text) {
    if (o_.seed) throw UsageError{"option --seed is given more than once"};
    std::uint64_t seed = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seed);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
      throw UsageError{"--seed: S must be a whole number from 0 to 18446744073709551615, got '" + text + "'"};
    }
    o_.seed = seed;
  }

  void StoreDistribution(const std::string& text) {
    if (o_.distribution) throw UsageError{"option --distribution is given more than once"};
    o_.distribution = ParseDistribution(text);
    if (!o_.distribution) throw UsageError{"--distribution must be uniform or normal, got '" + text + "'"};
  }

  void StoreMinUniformity(const std::string& text) {
    if (o_.minUniformity) throw UsageError{"option --min-uniformity is given more than once"};
    o_.minUniformity = ParseBound(text);
    if (!o_.minUniformity) {
      throw UsageError{"--min-uniformity: U must be a number (use a point as the decimal separator), got '" + text +
                       "'"};
    }
  }

  void StoreSweep(const std::string& text) {
    std::string error;
    auto axis = ParseSweep(text, error);
    if (!axis) throw UsageError{error};
    o_.sweeps.push_back(*axis);
  }

  // The arguments CLI11 has left over since the last call, in their order.
  void ReadLeftOversSoFar() {
    const std::vector<std::string> leftOvers = app_.remaining();
    for (; leftOversRead_ < leftOvers.size(); ++leftOversRead_) ReadLeftOver(Restore(leftOvers[leftOversRead_]));
  }

  void ReadLeftOver(const std::string& arg) {
    if (arg == "--" && !onlyOperands_) {
      onlyOperands_ = true;
    } else if (onlyOperands_ || arg.size() < 2 || arg[0] != '-') {
      if (o_.dataFile) throw UsageError{"only one DATAFILE can be given ('" + *o_.dataFile + "' and '" + arg + "')"};
      o_.dataFile = arg;
    } else if (arg == "-h" || arg == "--help") {
      o_.help = true;
      throw StopReading{};
    } else if (arg == "--version") {
      o_.version = true;
      throw StopReading{};
    } else {
      throw UsageError{"unknown option '" + arg + "'"};
    }
  }

  // A parameter given twice is almost always a slip; say so rather than pick one.
  void CheckEachParameterOnce() const {
    std::array<int, kParameterCount> uses{};
    for (const auto& [k, text] : o_.sets) ++uses[k];
    int temperatures = o_.temperatureText ? 1 : 0;
    for (const SweepAxis& axis : o_.sweeps) {
      if (axis.parameter == kTemperatureColumn) {
        ++temperatures;
      } else {
        ++uses[axis.parameter];
      }
    }
    if (temperatures > 1) throw UsageError{"the temperature is given more than once by --temperature/--sweep"};
    for (int k = 0; k < kParameterCount; ++k) {
      if (uses[k] > 1) {
        throw UsageError{"parameter " + std::string(kParameters[k].name) + " is given more than once by --set/--sweep"};
      }
    }
    // --set may give an optimised parameter its starting value.
    std::array<int, kParameterCount> optimised{};
    for (const OptimiseRange& range : o_.optimise) {
      if (++optimised[range.parameter] > 1) {
        throw UsageError{"parameter " + std::string(kParameters[range.parameter].name) +
                         " is given more than once by --optimise"};
      }
    }
  }

  // With a material file the melt is the file's: parameters 16-19 cannot be
  // named too.  A temperature needs a material (the die's own law has none);
  // the material may also come from the cases file, read later.
  void CheckMaterialOptions() const {
    if (o_.materialFile) {
      auto refuse = [](const std::string& option, int k) {
        if (!IsMeltParameter(k)) return;
        throw UsageError{option + " " + std::string(kParameters[k].name) + ": with --material, " +
                         kMeltParametersFromFile};
      };
      for (const auto& [k, text] : o_.sets) refuse("--set", k);
      for (const SweepAxis& axis : o_.sweeps) {
        if (axis.parameter != kTemperatureColumn) refuse("--sweep", axis.parameter);
      }
      for (const OptimiseRange& range : o_.optimise) refuse("--optimise", range.parameter);
      return;
    }
    for (const SweepAxis& axis : o_.sweeps) {
      if (axis.parameter == kTemperatureColumn) throw UsageError{"--sweep temperature needs --material FILE.toml"};
    }
    if (o_.temperatureText && !o_.casesFile && !o_.windowFile) {
      throw UsageError{"--temperature needs --material FILE.toml"};
    }
  }

  // --sensitivity and --tolerance are runs of their own, on one die in precise mode.
  void CheckSensitivityOptions() const {
    const char* run = o_.sensitivity ? "--sensitivity" : "--tolerance";
    if (o_.sensitivity && o_.isToleranceStudy()) throw UsageError{"--sensitivity and --tolerance: give one of them"};
    const char* other = o_.isSweep()                       ? "--sweep"
                        : o_.casesFile                     ? "--cases"
                        : o_.shard                         ? "--shard"
                        : o_.isOptimisation()              ? "--optimise"
                        : o_.sensitivity && o_.hasWindow() ? "--window"
                        : o_.reportFile                    ? "-o"
                        : o_.plotFile                      ? "--plot"
                        : o_.pointsCsvFile                 ? "--points-csv"
                                                           : nullptr;
    if (other != nullptr) throw UsageError{std::string(run) + " and " + other + " do not go together"};
    if (o_.materialFile && !o_.sensitivity) {
      throw UsageError{
          "--tolerance and --material do not go together: a tolerance study varies a die of its own melt law "
          "(parameters 16-19) only"};
    }
    if (o_.sensitivity && o_.threads > 0) throw UsageError{"-j goes with a study; --sensitivity solves one die"};
    if (o_.sensitivity && o_.modeGiven && o_.mode == SolveMode::Shooting) {
      throw UsageError{
          "--sensitivity needs the precise mode: the derivatives come from its Newton system (drop --mode shooting)"};
    }
  }

  void CheckToleranceOnlyOptions() const {
    if (o_.isToleranceStudy()) return;
    const char* onlyTolerance = o_.samples         ? "--samples"
                                : o_.seed          ? "--seed"
                                : o_.distribution  ? "--distribution"
                                : o_.minUniformity ? "--min-uniformity"
                                                   : nullptr;
    if (onlyTolerance != nullptr) throw UsageError{std::string(onlyTolerance) + " needs at least one --tolerance"};
  }

  void CheckOptimiseOnlyOptions() const {
    if (o_.isOptimisation()) return;
    const char* onlyOptimise = objectiveGiven_     ? "--objective"
                               : o_.maxPressureMPa ? "--max-pressure"
                               : o_.maxEvaluations ? "--max-evaluations"
                               : o_.dataOutFile    ? "--write-data"
                                                   : nullptr;
    if (onlyOptimise != nullptr) throw UsageError{std::string(onlyOptimise) + " needs at least one --optimise"};
  }

  // CLI11 has found options that do not go together; say which, the way a
  // user thinks of them.
  std::string ClashMessage() const {
    if (o_.hasWindow()) {
      if (o_.isSweep()) return "--window and --sweep do not go together";
      if (o_.casesFile) return "--window and --cases do not go together";
      if (o_.shard) return "--window and --shard do not go together";
      if (o_.reportFile && !o_.isOptimisation()) {
        return "-o belongs to a single case or an optimisation; a window evaluation prints its table (--csv for "
               "its rows)";
      }
    }
    if (o_.isOptimisation()) {
      if (o_.isSweep()) return "--optimise and --sweep do not go together";
      if (o_.casesFile) return "--optimise and --cases do not go together";
      if (o_.shard) return "--optimise and --shard do not go together";
    }
    if (o_.isSweep() && o_.casesFile) return "--cases runs a list of cases and --sweep a grid: give one of them";
    if (o_.isStudy() && !o_.reportFile && o_.sweeps.size() > 2 && !o_.shard) {
      return "--plot draws the map of a grid of two --sweep parameters; this one has " +
             std::to_string(o_.sweeps.size());
    }
    if (o_.isStudy() && !o_.reportFile && o_.sweeps.size() == 2) {
      return "--plot draws the map of the whole grid; --shard runs a part of it";
    }
    if (o_.isStudy()) {
      return std::string(o_.reportFile ? "-o" : "--plot") + " belongs to a single case; a " +
             (o_.isSweep() ? "sweep" : "study") + " writes one CSV row per case and no reports";
    }
    if (o_.csvFile) return "--csv needs at least one --sweep";
    if (o_.shard) return "--shard needs a study to divide: --sweep or --cases";
    return "-j needs at least one --sweep; a single case runs on one thread";
  }

  // The limit holds for what one run computes: the grid, or one shard of it.
  void CheckGridSize() const {
    const long long shards = o_.shard ? o_.shard->count : 1;
    const long long limit = kMaxCases * shards;
    long long cases = 1;
    std::string shape;
    for (const SweepAxis& axis : o_.sweeps) {
      cases = std::min(cases * axis.count, limit + 1);  // factors <= kMaxCases * kMaxShards and kMaxCases: no overflow
      shape += (shape.empty() ? "" : " x ") + std::to_string(axis.count);
    }
    if (cases <= limit) return;
    std::string message = "the study grid " + shape + " has more than " + std::to_string(kMaxCases) + " cases";
    if (o_.shard) message += " per shard (--shard K/" + std::to_string(shards) + ")";
    throw UsageError{message};
  }

  Options& o_;
  CLI::App app_;
  std::size_t leftOversRead_ = 0;
  bool onlyOperands_ = false;
  bool objectiveGiven_ = false;
};

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  ParsedCommandLine parsed;
  try {
    CommandLineReader(parsed.options).Read(args);
  } catch (const UsageError& e) {
    parsed.error = e.message;
  } catch (const StopReading&) {
  } catch (const CLI::ParseError& e) {  // none is known to get here; if one does, CLI11's words are still clear
    parsed.error = e.what();
  }
  return parsed;
}

std::string VersionText() { return "tarnivel-batch " TARNIVEL_VERSION "\n"; }

namespace {

// The help text's numbers, taken from the constants they describe, so the
// text cannot drift from the program: each @NAME@ becomes its number.
std::string WithNumbers(std::string text) {
  const std::pair<std::string_view, std::string> numbers[] = {
      {"@PARAMETERS@", std::to_string(kParameterCount)},
      {"@INPUT_LINES@", std::to_string(kInputSectionLines)},
      {"@REPORT_LINES@", std::to_string(kReportLines)},
      {"@INTERVALS@", std::to_string(kIntervals)},
      {"@STATIONS@", std::to_string(kStations)},
      {"@MAX_CASES@", std::to_string(kMaxCases)},
      {"@MAX_EVALUATIONS@", std::to_string(optimise::kDefaultMaxEvaluations)},
      {"@MIN_EVALUATIONS@", std::to_string(optimise::kMinEvaluations)},
      {"@STABILITY_LIMIT@", FormatNumber(kRungeKuttaStabilityLimit)},
  };
  for (const auto& [token, number] : numbers) {
    for (std::size_t at; (at = text.find(token)) != std::string::npos;) text.replace(at, token.size(), number);
  }
  return text;
}

}  // namespace

// NOLINTNEXTLINE(readability-function-size): the help text, a table of data
std::string HelpText(unsigned cores) {
  std::string h;
  h += R"(Usage: tarnivel-batch [DATAFILE] [options]

Runs the Tarnivel slot-die calculation without its window: either one case,
which writes the same report as the window's OK button, a parameter study
(--sweep or --cases), which writes one CSV row per case, an optimisation
(--optimise), which finds the parameter values that give the most even exit
flow, or the die over an operating window (--window), alone or optimised.

The @PARAMETERS@ parameters come from DATAFILE, a data file as the window's Read Data
File button reads it (@PARAMETERS@ lines "text = value"; lines 3 to @INPUT_LINES@ of a report will
do), or from the window's default texts when no DATAFILE is given.  Unlike the
window, the batch uses all @PARAMETERS@ lines: the six parameters that the window locks
(marked * below) are read from the file too.

One case:
  -o, --output REPORT    write the report to REPORT (default: Result.txt in the
                         current folder); @REPORT_LINES@ lines when the case converges,
                         the @INPUT_LINES@ input lines only when it does not
  --plot FILE            also draw the converged case to FILE (.svg or .png):
                         Q_DIFF1 and Q_DIFF2 in % at the middle of each of the
                         @INTERVALS@ intervals, and the cavity pressures P1 and P2 in
                         MPa at the @STATIONS@ stations, across the die width in cm

Any run:
  --set NAME=TEXT        use TEXT for parameter NAME (repeatable); TEXT is read
                         exactly like a field of the window
  --mode MODE            how the die is solved (default: shooting, but
                         precise for --optimise):
                         shooting  the window's iteration on the entrance
                                   pressures (fast; gives up on some dies)
                         precise   Newton's method on all @STATIONS@ stations at
                                   once, checked to rounding; answers where
                                   shooting gives up and reports two
                                   diagnostics (error growth across the die,
                                   step size x stiffness)
  --material FILE.toml   the melt of a material file (tarnivel-fit writes
                         them): a power-law-plateau, power-law, cross or
                         carreau-yasuda law with an optional temperature
                         shift, in place of parameters 16-19 (Eta0, Gamma0,
                         PowerN, GammaCr), which --set, --sweep, --cases and
                         --optimise may then not name.  The report adds the
                         law, its parameters and the melt temperature; the
                         summary warns when the die's shear rates lie more
                         than a decade outside the data a fitted law stands on
  --temperature CELSIUS  the melt temperature in deg C (default: the law's
                         reference temperature; a law without a shift
                         ignores it)

Parameter study:
  --sweep NAME=FROM:TO:COUNT
                         run COUNT evenly spaced values of NAME from FROM to TO
                         (COUNT 1: FROM alone).  Several --sweep options make a
                         grid; the first one varies slowest.  At most @MAX_CASES@
                         cases.  Values between the ends are rounded to 15
                         significant digits, so 0:0.3:7 gives 0, 0.05, 0.1, ...
                         NAME temperature sweeps the melt temperature (deg C)
                         of --material
  --cases FILE.csv       run a list of cases instead of a grid: the first line
                         of FILE.csv names parameters, one column each; every
                         further line is one case's texts.  Parameters not
                         named come from DATAFILE, --set or the defaults.
                         Columns temperature (deg C) and material (a material
                         file per case, relative to FILE.csv's folder) give
                         each case its melt; a case with a material and no
                         temperature is at --temperature or at its
                         material's reference temperature.  With a material
                         column, --set may not name parameters 16-19
  --shard K/N            run only the K-th of N interleaved slices of the
                         study (--sweep or --cases): cases K, K+N, K+2N, ...
                         with their numbers in the whole study, so the CSVs
                         of shards 1 to N hold every case once.  The limit of
                         @MAX_CASES@ cases holds for each shard
  --csv FILE             write the CSV to FILE instead of standard output
  --plot FILE            with two --sweep options: also draw the map of
                         log10(1 - U) over the grid to FILE (.svg or .png),
                         the failed cases hatched by outcome, the best cell
                         marked
  -j, --jobs N           run N cases at a time (default: one per core, )";
  h += std::to_string(cores);
  h += R"( here)
  -h, --help             show this text
  --version              show the program's version number

  Every case runs on its own; a case that fails becomes a row saying why and
  the study goes on.  Rows come in case order whatever N is.  Ctrl-C stops
  the study: the rows finished so far are written, in order, and the exit
  status is 130; SIGTERM and SIGHUP do the same, with status 143 and 129.
  A progress bar is shown when standard error is a terminal.  A study writes
  no reports.

Optimisation:
  --optimise NAME=FROM:TO
                         vary NAME within FROM .. TO (FROM below TO), starting
                         from its value in DATAFILE, the defaults or --set;
                         repeatable, one NAME once; the others stay as
                         given.  Not with --sweep, --cases or --shard
  --objective uniformity|max-deviation
                         maximise the uniformity U of the exit flow (default),
                         or minimise the largest |Q_DIFF2| in %
  --max-pressure MPA     the entrance pressure must not exceed MPA
  --max-evaluations N    solve at most N dies (default @MAX_EVALUATIONS@, at least @MIN_EVALUATIONS@)
  --objective worst-uniformity|mean-uniformity
                         with --window: maximise the smallest U of the points
                         (default) or their weighted mean U
  --write-data FILE      write the optimum as a @PARAMETERS@-line data file, readable by
                         tarnivel-batch DATAFILE and the window's Read Data File
  -o, --output REPORT    write the optimum's report (none without -o)
  --plot FILE            draw the optimum (.svg or .png), overlaid on the
                         start when the start solves
  --csv FILE             write every die tried as a row: the columns of a
                         study in the same mode, then stage (start, global,
                         local, rounding, report-digits), objective (1 - U,
                         or max |Q_DIFF2| in %) and feasible (yes/no)
  -j, --jobs N           run up to N local searches at a time; the result does
                         not depend on N

  Every die is solved in precise mode unless --mode shooting is given.  A
  global search over the whole box (DIRECT-L) is followed by local searches
  from its best points (BOBYQA; COBYLA under --max-pressure; Subplex for
  max-deviation).  Dies that do not solve or exceed the pressure limit are
  infeasible and never the optimum.  The optimum's values are printed with
  the digits the search resolved and solved again at exactly those texts:
  --set NAME=TEXT with them, in the same mode, gives the printed figures.
  The summary says when the optimum lies on a bound, and what rounding its
  values to the report's input digits would cost.  Ctrl-C ends the search with the best feasible
  point so far (status 130).

Operating window:
  --window FILE.csv      solve the die at every point of an operating window:
                         the first line of FILE.csv names the columns, every
                         further line is one point.  Columns: parameter names
                         (as --set names them; every cell a number), weight
                         (a number above 0, default 1) and label (any text,
                         default the point's number), and the point's melt:
                         material (a material file, relative to FILE.csv's
                         folder) and temperature (deg C), as a --cases file
                         gives them.  Parameters not named come from
                         DATAFILE, --set or the defaults, the melt from
                         --material and --temperature.  With a material
                         file (--material or a material column), parameters
                         16-19 may not be columns nor named by --set or
                         --optimise, and --csv and --points-csv add the
                         columns material and temperature_C after the
                         parameters'.
                         Precise mode unless --mode shooting is given.  Not
                         with --sweep, --cases or --shard
  --window alone         prints one row per point (label, weight, U, 1 - U,
                         max |Q_DIFF2|, entrance pressure), the worst point,
                         the weighted mean U and the spread of U (largest -
                         smallest); --csv writes one row per point with the
                         columns of a study and label and weight after case;
                         --plot draws U and the entrance pressure across the
                         points; -j solves N points at a time
  --window with --optimise
                         optimises the die over the window (--objective
                         worst-uniformity or mean-uniformity); --max-pressure
                         holds at every point, and a die that fails at any
                         point is infeasible.  The summary shows the start,
                         the optimum at the first point alone (found in the
                         same run, 600 evaluations) and the window optimum
                         side by side, each with its worst and mean U over
                         the window.  --max-evaluations counts dies, each
                         solved at every point (default 150); -o writes the
                         optimum's report at the first point, --write-data
                         the optimum's data file, --plot the three dies'
                         U and entrance pressure across the points, --csv
                         every die tried (the worst point's figures, then
                         worst_point, mean_uniformity and
                         max_entrance_pressure_MPa); -j solves N points of
                         a die at a time.  The worst U is a minimum with a
                         kink where the worst point changes, so the local
                         search (COBYLA) works on its epigraph form: maximise
                         t with U >= t at every point.  Results do not
                         depend on -j
  --points-csv FILE      with --window: also write each die's figures at
                         every point, one row per die and point: die, then
                         the columns --window --csv writes.  The die is
                         "die" for the window alone; start, point-optimum
                         (the optimum at the first point) and window-optimum
                         with --optimise.  tarnivel-view draws the file

Sensitivities:
  --sensitivity          solve the die in precise mode and print, for every
                         parameter, dU/dparameter and d(entrance
                         pressure)/dparameter, raw and as elasticities
                         (parameter / U * dU/dparameter), sorted by the size
                         of their effect on U.  Exact to rounding: the
                         implicit function theorem on the converged Newton
                         system.  With --material, the material's
                         parameters (by their file keys) and temperature
                         take the place of parameters 16-19.  Not with
                         --mode shooting
  --csv FILE             write the table: parameter, value, dU_dparameter,
                         dP1_dparameter_Pa, elasticity_U, elasticity_P1

Tolerance study:
  --tolerance NAME=DELTA vary NAME within +-DELTA of its value (repeatable,
                         one NAME once): a Monte Carlo of the die on all
                         cores, in precise mode unless --mode shooting is
                         given.  Not with --sweep, --cases, --optimise, -o
                         or --plot
  --samples N            dies to solve (default 1000, at most 1000000)
  --seed S               seed of the draws (default 1): the same seed gives
                         the same dies and figures whatever -j is
  --distribution uniform|normal
                         uniformly within +-DELTA (default), or normally with
                         DELTA as 3 standard deviations
  --min-uniformity U     also give the share of dies whose uniformity is
                         below U (a die that does not solve counts as below)
  --csv FILE             write every die as a row, with the columns of a
                         study in the same mode (NAME: the die's texts)
  -j, --jobs N           solve N dies at a time (default: one per core)
  --window FILE.csv      study the window's worst point: the window is
                         solved first, and its point of the lowest U is
                         the nominal die

  The summary gives the minimum and the 1st, 5th and 50th percentiles of U,
  the 99th percentile and the maximum of the entrance pressure, each beside
  its linear estimate: the same draws through the nominal die's
  sensitivities, so a difference shows where the die is not linear.

CSV columns (one header line, then one row per case; numbers are printed
exactly, with as many digits as a double needs):
  case                   1, 2, ... in the order of the grid
  NAME ...               one column per --sweep or --cases column: the text
                         the case used
  outcome                converged, not-converged, code-001, code-002,
                         not-a-number, fp-fault or (precise) no-solution
  sweeps                 marching sweeps the solver made (empty if unknown;
                         precise: those of the shooting iteration it starts
                         with)
  entrance_pressure_MPa  P1 at the inlet end, in MPa    } empty unless the
  uniformity             uniformity of the exit flow    } case converged
  Q_DIFF2_min_pct        smallest and largest deviation }
  Q_DIFF2_max_pct        of the exit flow from uniform  }
  message                the program's message for a failed case
  With a material file (--material, or a material column in --cases), two
  more columns after the parameters' (and no temperature among them):
  material               the case's material file
  temperature_C          its melt temperature in deg C
  With --mode precise, four more columns before message (empty unless the
  case converged):
  precise_start          where Newton's method converged from: shooting,
                         assumed (profile) or path (from the default die)
  newton_steps           Newton steps taken
  error_growth           growth of entrance-pressure errors across the die
  step_x_stiffness       largest step size x stiffness (above @STABILITY_LIMIT@ the
                         @INTERVALS@ intervals are unreliable near the far end)

Parameters (NAME, unit, default text, meaning; * = locked in the window):
)";
  for (int k = 0; k < kParameterCount; ++k) {
    std::string line = "  " + std::string(kParameters[k].name);
    line.resize(14, ' ');
    line += kParameters[k].unit;
    line.resize(22, ' ');
    line += kParameters[k].defaultText;
    line.resize(31, ' ');
    line += kParameters[k].meaning;
    if (!kParameters[k].enabled) line += " *";
    h += line + "\n";
  }
  h += R"(
Numbers: the decimal separator is always a point ('.'), whatever the locale;
an exponent is allowed (1.5e-2).  Blanks around a number are ignored.

Exit status:
  0    done: the case converged and its report (and plot) are written, or
       every case of the study has its row
  1    bad command line (unknown option or parameter name, malformed range,
       COUNT below 1, a grid over @MAX_CASES@ cases, options that do not go
       together, two options naming the same file), or a --window file
       that is empty, names an unknown column, holds a cell that is not a
       number or a weight that is not above 0; nothing is computed
  2    the data file cannot be read, or is not a correct data file; or the
       --cases file cannot be read or has a line that is not a case; or the
       --window file cannot be read
  3    a parameter text is not a number
  4    an output cannot be written: the report ("File can not open!" or a
       write error), the CSV, the plot or standard output.  CSV and plot
       paths are checked before any case runs
  5    the case does not converge ("Sorry, this case does not converge.");
       with --mode precise: no solution was found ("No solution found: ...")
  6    a slot leak cannot be evaluated (Code-001 / Code-002)
  7    a floating-point fault (division by zero, overflow, invalid operation)
  8    optimisation: no die tried within the bounds solved (within the
       pressure limit); nothing but the CSV is written
  130  the study was stopped by Ctrl-C (the rows done so far are written), or
       the optimisation was (its best feasible point so far is written)
  143  the same for SIGTERM, 129 for SIGHUP
Statuses 2 to 7 stop a single case; in a study or an optimisation, statuses
3, 5, 6 and 7 of one case are only its outcome.  An optimisation refuses a
starting value outside its bounds with status 1, before any work.

Examples:
  tarnivel-batch                                  default case -> Result.txt
  tarnivel-batch die.txt -o die-report.txt --plot die.png
  tarnivel-batch --set Qin=40 --set TaperGamma=0.2
  tarnivel-batch --set A2=0.3 --mode precise
  tarnivel-batch --sweep TaperGamma=0:0.3:7 --csv taper.csv
  tarnivel-batch die.txt --sweep Qin=10:60:6 --sweep Lend1=2:3:5 -j 2
  tarnivel-batch --sweep Qin=10:60:51 --sweep W=60:70:11 --shard 3/8 --csv part-3.csv
  tarnivel-batch die.txt --cases monte-carlo.csv --csv results.csv
  tarnivel-batch --optimise TaperGamma=-0.5:1.5 --optimise Lend1=1:3
                 --max-pressure 0.135 --write-data best.txt -o best-report.txt
  tarnivel-batch die.txt --window window.csv --csv points.csv --plot points.svg
  tarnivel-batch --window window.csv --optimise TaperGamma=-0.5:1.5
                 --optimise Lend1=1:3 --write-data robust.txt
  tarnivel-batch --sensitivity --csv sensitivities.csv
  tarnivel-batch --tolerance H1=0.001 --tolerance H2=0.001 --samples 2000
                 --min-uniformity 0.997
)";
  return WithNumbers(h);
}

}  // namespace tarnivel::batch
