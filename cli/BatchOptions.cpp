/*
 * Turns the argument list of tarnivel-batch into an Options value, or into one error message for
 * the first mistake found. ParseCommandLine hands the arguments to CommandLineReader, whose
 * callbacks run while CLI11 is still reading: each first deals with the operands and unknown
 * options left over so far, then checks and stores its own value. The free Parse functions split
 * and check the compound values such as NAME=FROM:TO:COUNT, returning nothing and a message on
 * failure. Checks that need the complete line, such as options that exclude one another, doubled
 * parameters and the size of the grid, run after the last argument. A mistake travels as a thrown
 * UsageError, and --help or --version as a thrown StopReading.
 */
#include "cli/BatchOptions.h"

#include "solver/Thermal.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <functional>
#include <string_view>
#include <utility>

#include <CLI/CLI.hpp>

#include "cli/OptionTable.h"
#include "optimise/Optimiser.h"
#include "solver/ModelState.h"
#include "solver/NumberText.h"
#include "study/CaseMaterial.h"
#include "study/StudyPlan.h"

namespace tarnivel::batch {

namespace {

// Compares byte by byte, so sizes must match first. The cast to unsigned char is needed because
// tolower is undefined for a negative char, which a non-ASCII byte can be.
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
  // The exact search has already failed here, so a match that ignores case means the name differs
  // in its capitals alone. That one name is then suggested in place of the full list.
  for (const ParameterInfo& p : kParameters) {
    if (EqualIgnoringCase(p.name, name)) {
      error += " (did you mean " + std::string(p.name) + "?)";
      return -1;
    }
  }
  error += "; the names are " + ParameterNames();
  return -1;
}

// Accepts the text only if the number fills it: from_chars takes no leading space or plus sign,
// "12x" fails because end stops before last, and a value too large for long long fails through ec.
// A minus sign does pass, so callers must check the lower limit themselves.
std::optional<long long> ParseWholeNumber(std::string_view text) {
  long long value = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  const auto [end, ec] = std::from_chars(first, last, value);
  if (text.empty() || ec != std::errc() || end != last) return std::nullopt;
  return value;
}

// The separator is fixed to a point, which is what the messages of the callers ask for.
std::optional<double> ParseBound(std::string_view text) { return TryTextToFloat(text, '.'); }

// The size comparison must come first: without it the subtraction would wrap around for a text
// shorter than the suffix.
bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && EqualIgnoringCase(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace

// Splits at the first equals sign, so the text may itself contain further ones, and it may be
// empty: "NAME=" yields an empty string. An empty name is refused here, an unknown one by
// LookUpParameter, which also writes the message.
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

// Checks from the outside in: name, number of colons, bounds, count, and last the axis as a whole.
// On failure the result is empty and error holds the reason; on success error is empty, because
// AxisRangeError's empty answer was assigned to it.
std::optional<SweepAxis> ParseSweep(std::string_view text, std::string& error) {
  const std::string usage = "--sweep expects NAME=FROM:TO:COUNT, got '" + std::string(text) + "'";
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos || equals == 0) {
    error = usage;
    return std::nullopt;
  }
  SweepAxis axis;
  // The melt temperature sweeps like a parameter (with --material), and so
  // do the thermal model's numbers (with --thermal).
  const int thermal = FindThermalParameter(text.substr(0, equals));
  // Temperature and the thermal numbers have column numbers of their own outside the parameter
  // table, so they are tried first. LookUpParameter runs only when both fail, which matters
  // because it writes an error for a name it does not find.
  axis.parameter = text.substr(0, equals) == "temperature" ? kTemperatureColumn
                   : thermal >= 0                          ? kFirstThermalColumn + thermal
                                                           : LookUpParameter(text.substr(0, equals), "--sweep", error);
  if (axis.parameter < 0) return std::nullopt;
  // The messages below need a printable name, and the temperature column gets its name here rather
  // than from ColumnName.
  const std::string name(axis.parameter == kTemperatureColumn ? std::string_view("temperature")
                                                              : ColumnName(axis.parameter));

  const std::string_view range = text.substr(equals + 1);
  const std::size_t colon1 = range.find(':');
  // If the first colon is missing, the second is set to npos as well, so the one test below covers
  // both. For "1:5:9" the colons are at 1 and 3, which gives FROM "1", TO "5" and COUNT "9"; a
  // third colon is refused.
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
    // When FROM was read, TO must be the faulty one. If both are wrong, FROM is reported.
    error = "--sweep " + name + ": " + (from ? "TO '" + std::string(toText) : "FROM '" + std::string(fromText)) +
            "' is not a number (use a point as the decimal separator)";
    return std::nullopt;
  }
  const std::optional<long long> count = ParseWholeNumber(countText);
  if (!count || *count < 1) {
    error = "--sweep " + name + ": COUNT must be a whole number of at least 1, got '" + std::string(countText) + "'";
    return std::nullopt;
  }
  // This limit also has to come before the conversion to int below, since the count was read as a
  // long long.
  if (*count > kMaxCases) {
    error = "--sweep " + name + ": COUNT " + std::string(countText) + " is more than the " + std::to_string(kMaxCases) +
            " cases a study may have";
    return std::nullopt;
  }
  axis.from = *from;
  axis.to = *to;
  axis.count = static_cast<int>(*count);
  // Needs the finished axis, because it judges the bounds and the count together.
  error = AxisRangeError(axis);
  if (!error.empty()) return std::nullopt;
  return axis;
}

// Works like ParseSweep but without a count, and it knows no temperature: that name goes to
// LookUpParameter like an ordinary one. Exactly one colon is allowed, so a text in the --sweep
// form is refused with the usage message.
std::optional<optimise::VariedParameter> ParseOptimiseRange(std::string_view text, std::string& error) {
  const std::string usage = "--optimise expects NAME=FROM:TO, got '" + std::string(text) + "'";
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos || equals == 0) {
    error = usage;
    return std::nullopt;
  }
  optimise::VariedParameter range;
  const int thermal = FindThermalParameter(text.substr(0, equals));
  range.parameter =
      thermal >= 0 ? kFirstThermalColumn + thermal : LookUpParameter(text.substr(0, equals), "--optimise", error);
  if (range.parameter < 0) return std::nullopt;
  const std::string name(ColumnName(range.parameter));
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
  // Both bounds are valid numbers by now; what is tested is whether they leave something to
  // search, so FROM equal to or above TO is refused.
  if (!optimise::IsSearchableRange(*from, *to)) {
    error = "--optimise " + name + ": the bounds " + std::string(bounds) + " are not a range (FROM must be below TO)";
    return std::nullopt;
  }
  range.from = *from;
  range.to = *to;
  return range;
}

// Without a slash, substr takes the whole text as K and N stays empty, so the test below refuses
// it. "2/4" gives the second of four slices; "0/4" and "5/4" fail because K counts from 1 to N.
// The optionals are tested before they are read, so the order of the conditions matters.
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

// DELTA is either absolute or, with a trailing percent sign, relative to the value. One of the two
// fields of the result is set and the other keeps its default: "NAME=0.5" sets delta to 0.5,
// "NAME=5%" sets relative to 0.05.
std::optional<Tolerance> ParseTolerance(std::string_view text, std::string& error) {
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos || equals == 0) {
    error = "--tolerance expects NAME=DELTA, got '" + std::string(text) + "'";
    return std::nullopt;
  }
  Tolerance tolerance;
  const std::string_view name = text.substr(0, equals);
  tolerance.parameter = ToleranceParameterOf(name);
  if (tolerance.parameter < 0) {
    LookUpParameter(name, "--tolerance", error);
    return std::nullopt;
  }
  std::string_view deltaText = text.substr(equals + 1);
  const bool relative = !deltaText.empty() && deltaText.back() == '%';
  if (relative) deltaText.remove_suffix(1);
  const std::optional<double> delta = ParseBound(deltaText);
  // Written as a negated comparison so that a NaN is refused too, since comparisons with NaN are
  // false. Zero is allowed.
  if (!delta || !(*delta >= 0.0)) {
    // Quotes the text after the equals sign afresh, because deltaText may have lost its percent
    // sign.
    error = "--tolerance " + std::string(name) + ": DELTA must be a number of at least 0, got '" +
            std::string(text.substr(equals + 1)) + "'";
    return std::nullopt;
  }
  if (relative) {
    tolerance.relative = *delta / 100.0;
  } else {
    tolerance.delta = *delta;
  }
  return tolerance;
}

// Lists the entries of the parameter table named by the four options, each with the option that
// named it, so that a refusal can quote that option. Temperature and thermal columns are left out
// because they are not in that table. A parameter named by two options appears twice.
std::vector<NamedParameter> ParametersNamedByOptions(const Options& options) {
  std::vector<NamedParameter> named;
  for (const auto& [k, text] : options.sets) named.push_back({"--set", k});
  for (const SweepAxis& axis : options.sweeps) {
    if (axis.parameter != kTemperatureColumn && !IsThermalColumn(axis.parameter)) {
      named.push_back({"--sweep", axis.parameter});
    }
  }
  for (const optimise::VariedParameter& range : options.optimise) {
    if (!IsThermalColumn(range.parameter)) named.push_back({"--optimise", range.parameter});
  }
  for (const Tolerance& t : options.tolerances) {
    if (t.parameter < kParameterCount) named.push_back({"--tolerance", t.parameter});
  }
  return named;
}

// The defaults are filled in here and not in the fields, which stay empty until their option is
// given. The Store methods rely on that to notice a repeated option.
ToleranceSettings Options::toleranceSettings() const {
  ToleranceSettings settings;
  settings.tolerances = tolerances;
  settings.samples = samples.value_or(kDefaultToleranceSamples);
  settings.seed = seed.value_or(kDefaultToleranceSeed);
  settings.distribution = distribution.value_or(ToleranceDistribution::Uniform);
  return settings;
}

namespace {

// Upper limit for -j; it also keeps the conversion to int in StoreThreads within range.
constexpr long long kMaxThreads = 1024;

// The first mistake on the command line, in argument order: the callbacks
// below run while CLI11 reads the arguments, so throwing stops the reading
// there.  Not a std::exception, so that nothing in CLI11 can catch it.
struct UsageError {
  // Complete but for the program name, which the caller puts in front when it prints the message.
  std::string message;
};

// --help or --version: the rest of the command line is not read.
struct StopReading {};

// CLI11 2.1 reads "--name=" as "--name" followed by the next argument.  No
// argument can contain a NUL, so one appended keeps the empty value empty;
// Restore takes it off whatever CLI11 hands back.
std::string Protect(const std::string& arg) {
  // True for an argument that starts with two dashes and whose first equals sign is its last
  // character. "--csv=" gets the NUL, while "--set=NAME=" does not, since its first equals sign is
  // followed by more text and CLI11 sees a value there.
  const bool emptyValue = arg.size() > 2 && arg.rfind("--", 0) == 0 && arg.find('=') == arg.size() - 1;
  return emptyValue ? arg + '\0' : arg;
}

// Removes at most one trailing NUL and leaves other text as it is, so it can be applied to values
// that Protect did not touch.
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
  // The reader keeps a reference, so the Options must outlive it. The callbacks declared here
  // capture this, so a reader must not be copied or moved once it is built.
  explicit CommandLineReader(Options& options) : o_(options) { DeclareOptions(); }

  // Throws UsageError or StopReading.
  void Read(const std::vector<std::string>& args) {
    std::vector<std::string> reversed;  // CLI11 takes the arguments last first
    for (auto arg = args.rbegin(); arg != args.rend(); ++arg) reversed.push_back(Protect(*arg));
    try {
      app_.parse(std::move(reversed));
    } catch (const CLI::ArgumentMismatch&) {
      // Only the last argument can be an option without its value.
      ReadLeftOversSoFar();
      // The left-overs are read before this is thrown, so an unknown option earlier on the line is
      // reported first, and an earlier --help still wins over the missing value.
      throw UsageError{"option " + Restore(args.back()) + " needs a value"};
    }
    // Picks up what followed the last option, since no further callback will do it. It has to come
    // before the checks below, which expect the complete line.
    ReadLeftOversSoFar();
    CheckEachParameterOnce();
    CheckMaterialOptions();
    if (o_.sensitivity && o_.isToleranceStudy()) throw UsageError{"--sensitivity and --tolerance: give one of them"};
    if (o_.materialUncertainty && (o_.sensitivity || o_.isToleranceStudy())) {
      throw UsageError{std::string("--material-uncertainty and ") + (o_.sensitivity ? "--sensitivity" : "--tolerance") +
                       ": give one of them"};
    }
    // The order counts from here on: OptionClash looks at Options with the run already set, and
    // the default mode depends on the kind of run and on whether a material file is given.
    o_.run = RunOf(o_);
    if (const std::string clash = OptionClash(o_); !clash.empty()) throw UsageError{clash};
    // An explicit --mode is kept; only a missing one is chosen here.
    if (!o_.modeGiven) o_.mode = DefaultSolveMode(RunKindOf(o_.run), o_.materialFile.has_value());
    CheckObjective();
    if (o_.isSweep()) CheckGridSize();
  }

 private:
  void DeclareOptions() {
    app_.set_help_flag();  // --help prints the program's own text, read with the left-overs
    // Makes CLI11 collect operands and unknown options instead of throwing, so that ReadLeftOver
    // can judge them.
    app_.allow_extras();
    // Which options go together is the option table's (cli/OptionTable.h),
    // checked once the whole line is read.
    AddOption("--sweep", [this](const std::string& text) { StoreSweep(text); });
    AddFileOption("--cases");
    AddFileOption("--window");
    AddOption("--set", [this](const std::string& text) { StoreSet(text); });
    // Registered as two options so that StoreFile learns which spelling was typed and can quote
    // it. Both fill the report file, so "-o a --output b" is refused as a repetition.
    for (const std::string name : {"-o", "--output"}) AddFileOption(name);
    AddFileOption("--plot");
    AddFileOption("--csv");
    AddFileOption("--points-csv");
    AddOption("-j,--jobs", [this](const std::string& n) { StoreThreads(n); });
    AddOption("--shard", [this](const std::string& text) { StoreShard(text); });
    AddOption("--optimise", [this](const std::string& text) { StoreOptimise(text); });
    AddOption("--objective", [this](const std::string& text) { StoreObjective(text); });
    AddOption("--max-pressure", [this](const std::string& text) { StoreMaxPressure(text); });
    AddOption("--max-evaluations", [this](const std::string& text) { StoreMaxEvaluations(text); });
    AddFileOption("--write-data");
    AddOption("--mode", [this](const std::string& mode) { StoreMode(mode); });
    AddFileOption("--material");
    AddFileOption("--die-body");
    AddFileOption("--thermal");
    AddFileOption("--temperatures-csv");
    AddOption("--temperature", [this](const std::string& text) { StoreTemperature(text); });
    // Flags take no value and so do not go through AddOption; each must read the left-overs itself
    // to keep mistakes in argument order. Giving a flag twice just sets it to true again.
    app_.add_flag_callback("--set-lip",
                           [this] {
                             ReadLeftOversSoFar();
                             o_.setLip = true;
                           })
        ->trigger_on_parse();
    AddFileOption("--lip");
    AddFileOption("--measured");
    AddFileOption("--interaction-csv");
    AddFileOption("--profile-csv");
    AddFileOption("--write-die-body");
    AddOption("--smoothing", [this](const std::string& text) { StoreSmoothing(text); });
    AddOption("--measured-range", [this](const std::string& text) { StoreMeasuredRange(text); });
    app_.add_flag_callback("--sensitivity",
                           [this] {
                             ReadLeftOversSoFar();
                             o_.sensitivity = true;
                           })
        ->trigger_on_parse();
    app_.add_flag_callback("--material-uncertainty",
                           [this] {
                             ReadLeftOversSoFar();
                             o_.materialUncertainty = true;
                           })
        ->trigger_on_parse();
    AddOption("--tolerance", [this](const std::string& text) { StoreTolerance(text); });
    AddOption("--samples", [this](const std::string& text) { StoreSamples(text); });
    AddOption("--seed", [this](const std::string& text) { StoreSeed(text); });
    AddOption("--distribution", [this](const std::string& text) { StoreDistribution(text); });
    AddOption("--min-uniformity", [this](const std::string& text) { StoreMinUniformity(text); });
    AddOption("--optimise-crown", [this](const std::string& text) { StoreCrown(text); });
    AddOption("--crown-range", [this](const std::string& text) { StoreCrownRange(text); });
    app_.add_flag_callback("--crown-free-mean",
                           [this] {
                             ReadLeftOversSoFar();
                             o_.crownFreeMean = true;
                           })
        ->trigger_on_parse();
  }

  // The name is captured by value because the callback runs long after this call has returned.
  CLI::Option* AddFileOption(const std::string& name) {
    return AddOption(name, [this, name](const std::string& file) { StoreFile(name, file); });
  }

  // An option that takes one value and may be repeated; `store` checks the
  // value and keeps it.
  CLI::Option* AddOption(const std::string& name, std::function<void(const std::string&)> store) {
    // Reading the left-overs before storing is what keeps the order: in "--bogus -j 0" the unknown
    // option is reported, not the thread count. The value is restored here, so no Store method
    // sees the NUL from Protect.
    auto read = [this, store = std::move(store)](const std::string& value) {
      ReadLeftOversSoFar();
      store(Restore(value));
    };
    // With trigger_on_parse the callback runs as soon as the option is read. Without it CLI11
    // would wait until the whole line was parsed, and the first mistake could no longer be told
    // from later ones.
    return app_.add_option_function<std::string>(name, read)->trigger_on_parse();
  }

  // Each of these options names one file; a second one is a slip, not a change of mind.
  void StoreFile(const std::string& option, const std::string& file) {
    // Chooses the field to fill by the option's name. The last branch takes whatever is not
    // listed, which is meant for -o and --output, so a new file option needs its own line here or
    // its file would land in the report.
    std::optional<std::string>& slot = option == "--csv"                ? o_.csvFile
                                       : option == "--points-csv"       ? o_.pointsCsvFile
                                       : option == "--plot"             ? o_.plotFile
                                       : option == "--cases"            ? o_.casesFile
                                       : option == "--window"           ? o_.windowFile
                                       : option == "--write-data"       ? o_.dataOutFile
                                       : option == "--material"         ? o_.materialFile
                                       : option == "--die-body"         ? o_.dieBodyFile
                                       : option == "--thermal"          ? o_.thermalFile
                                       : option == "--temperatures-csv" ? o_.temperaturesCsvFile
                                       : option == "--lip"              ? o_.lipFile
                                       : option == "--measured"         ? o_.measuredFile
                                       : option == "--interaction-csv"  ? o_.interactionCsvFile
                                       : option == "--profile-csv"      ? o_.profileCsvFile
                                       : option == "--write-die-body"   ? o_.dieBodyOutFile
                                                                        : o_.reportFile;
    // Tests whether the option was given, not whether the name has text: "--csv=" stores an empty
    // name, and a second --csv is still refused.
    if (slot) throw UsageError{"option " + option + " is given more than once"};
    slot = file;
    if (option != "--plot") return;
    // The plot format follows from the file name, in capitals or not, so "A.SVG" is a valid SVG
    // name.
    if (EndsWithIgnoringCase(file, ".svg")) {
      o_.plotFormat = PlotFormat::Svg;
    } else if (EndsWithIgnoringCase(file, ".png")) {
      o_.plotFormat = PlotFormat::Png;
    } else {
      throw UsageError{"--plot: the file name must end in .svg or .png, got '" + file + "'"};
    }
  }

  void StoreSmoothing(const std::string& text) {
    if (o_.smoothing) throw UsageError{"option --smoothing is given more than once"};
    const std::optional<double> mu = ParseBound(text);
    // The negated comparison refuses NaN and the last test infinity; zero is a valid value.
    if (!mu || !(*mu >= 0.0) || !std::isfinite(*mu)) {
      throw UsageError{"--smoothing: MU must be a number not below 0, got '" + text + "'"};
    }
    o_.smoothing = *mu;
  }

  // Unlike --sweep, colons are not counted: the text is split at the first one, and anything after
  // it belongs to TO and must be a number. Negative positions are allowed, equal ones are not.
  void StoreMeasuredRange(const std::string& text) {
    if (o_.measuredRange) throw UsageError{"option --measured-range is given more than once"};
    const std::size_t colon = text.find(':');
    const std::optional<double> from = colon == std::string::npos ? std::nullopt : ParseBound(text.substr(0, colon));
    const std::optional<double> to = colon == std::string::npos ? std::nullopt : ParseBound(text.substr(colon + 1));
    if (!from || !to || !std::isfinite(*from) || !std::isfinite(*to)) {
      throw UsageError{"--measured-range expects FROM:TO (numbers, the scan's own positions), got '" + text + "'"};
    }
    if (!(*from < *to)) throw UsageError{"--measured-range: FROM must be below TO, got '" + text + "'"};
    o_.measuredRange = std::make_pair(*from, *to);
  }

  // There is no check for repetition here, so a later -j replaces an earlier one.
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

  void StoreCrown(const std::string& text) {
    if (o_.crown) throw UsageError{"option --optimise-crown is given more than once"};
    optimise::CrownRequest request;
    // ParseCrownSlot answers with a message, and an empty one means that request has been filled.
    if (const std::string error = optimise::ParseCrownSlot(text, request); !error.empty()) {
      throw UsageError{"--optimise-crown: " + error};
    }
    o_.crown = request;
  }

  void StoreCrownRange(const std::string& text) {
    if (o_.crownRangeUm) throw UsageError{"option --crown-range is given more than once"};
    const std::optional<double> um = ParseBound(text);
    if (!um || !(*um > 0)) {
      throw UsageError{"--crown-range: MICRONS must be a number above 0, got '" + text + "'"};
    }
    o_.crownRangeUm = *um;
  }

  // Repetition is tracked by a flag of its own, because mode is no optional and Read has to tell a
  // given mode from one it must choose.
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
    // The number was converted only to check it; the text itself is kept, as with --set.
    o_.temperatureText = text;
  }

  // Thermal names are recognised first and kept in a list of their own, since ParseSet looks only
  // in the parameter table. A thermal name set twice is refused at once; ordinary names wait for
  // CheckEachParameterOnce. Text without an equals sign falls through to ParseSet, which words the
  // error.
  void StoreSet(const std::string& text) {
    const std::size_t equals = text.find('=');
    if (equals != std::string::npos) {
      const int thermal = FindThermalParameter(std::string_view(text).substr(0, equals));
      if (thermal >= 0) {
        for (const auto& [given, _] : o_.thermalSets) {
          if (given == thermal) {
            throw UsageError{"parameter " + text.substr(0, equals) + " is given more than once by --set/--sweep"};
          }
        }
        o_.thermalSets.emplace_back(thermal, text.substr(equals + 1));
        return;
      }
    }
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

  // Checks the word alone. Whether it suits the run is left to CheckObjective, because --window
  // may still follow on the line.
  void StoreObjective(const std::string& text) {
    if (o_.objectiveGiven) throw UsageError{"option --objective is given more than once"};
    o_.objectiveGiven = true;
    const std::optional<optimise::Objective> objective = optimise::ParseObjective(text);
    if (!objective) {
      throw UsageError{"--objective must be uniformity or max-deviation, got '" + text +
                       "' (with --window: worst-uniformity or mean-uniformity)"};
    }
    o_.objective = *objective;
  }

  // A window is judged by its worst or mean uniformity (worst by default), a
  // single point by its uniformity or largest deviation.
  void CheckObjective() {
    const bool overWindow = optimise::IsWindowObjective(o_.objective);
    if (!o_.hasWindow() && overWindow) {
      throw UsageError{"--objective " + std::string(optimise::ObjectiveName(o_.objective)) + " needs --window"};
    }
    if (o_.hasWindow() && o_.objectiveGiven && !overWindow) {
      throw UsageError{"--objective " + std::string(optimise::ObjectiveName(o_.objective)) +
                       " judges a single point; with --window give worst-uniformity or mean-uniformity"};
    }
    // Filled in last, so that the tests above judge what was asked for and the default matches the
    // kind of run.
    if (!o_.objectiveGiven) o_.objective = optimise::DefaultObjective(o_.hasWindow());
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
    // The upper limit is the same kMaxCases that bounds a study, the lower one is the optimiser's
    // own.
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
    // Duplicates are found by parameter, so an absolute and a percent tolerance for the same name
    // also count as a repetition.
    for (const Tolerance& given : o_.tolerances) {
      if (given.parameter == tolerance->parameter) {
        throw UsageError{
            "parameter " +
            std::string(given.parameter == kTemperatureColumn ? "temperature" : ColumnName(given.parameter)) +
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
    // Read directly as an unsigned 64-bit number, because ParseWholeNumber ends at the largest
    // long long, about half of the permitted range. For an unsigned type from_chars accepts no
    // minus sign, so "-1" is refused rather than wrapped.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seed);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
      throw UsageError{"--seed: S must be a whole number from 0 to 18446744073709551615, got '" + text + "'"};
    }
    o_.seed = seed;
  }

  void StoreDistribution(const std::string& text) {
    if (o_.distribution) throw UsageError{"option --distribution is given more than once"};
    // Parsed straight into the field: a failure leaves it empty, and the throw below ends the
    // reading anyway.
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
    // Sweeps keep their order on the line. Whether two of them name the same parameter is checked
    // later, together with --set.
    o_.sweeps.push_back(*axis);
  }

  // The arguments CLI11 has left over since the last call, in their order.
  void ReadLeftOversSoFar() {
    // CLI11 returns the complete list of left-overs on each call, so leftOversRead_ remembers how
    // many were dealt with and no argument is read twice.
    const std::vector<std::string> leftOvers = app_.remaining();
    for (; leftOversRead_ < leftOvers.size(); ++leftOversRead_) ReadLeftOver(Restore(leftOvers[leftOversRead_]));
  }

  void ReadLeftOver(const std::string& arg) {
    // The first "--" is a marker, after which even "-x" is an operand. A second "--" is then an
    // operand itself.
    if (arg == "--" && !onlyOperands_) {
      onlyOperands_ = true;
    } else if (onlyOperands_ || arg.size() < 2 || arg[0] != '-') {
      // A lone "-" and an empty argument also arrive here, since they are too short to be options.
      if (o_.dataFile) throw UsageError{"only one DATAFILE can be given ('" + *o_.dataFile + "' and '" + arg + "')"};
      o_.dataFile = arg;
    } else if (arg == "-h" || arg == "--help") {
      o_.help = true;
      // Ends the reading before the checks of the whole line, so "--help" works beside options
      // that clash. Mistakes that come before it are still reported.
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
    // Counts the uses per parameter from --set and --sweep together, so "--set X=1 --sweep
    // X=1:5:9" gives 2 and is refused. The messages do not follow the argument order here: the
    // loop over the table reports the lowest doubled index.
    std::array<int, kParameterCount> uses{};
    for (const auto& [k, text] : o_.sets) ++uses[k];
    int temperatures = o_.temperatureText ? 1 : 0;
    std::array<int, kThermalParameterCount> thermalUses{};
    for (const auto& [k, text] : o_.thermalSets) ++thermalUses[k];
    for (const SweepAxis& axis : o_.sweeps) {
      if (axis.parameter == kTemperatureColumn) {
        ++temperatures;
      } else if (IsThermalColumn(axis.parameter)) {
        // Two --set of the same thermal number were already refused in StoreSet, so a count above
        // 1 comes from two sweeps or from a sweep beside a --set.
        if (++thermalUses[axis.parameter - kFirstThermalColumn] > 1) {
          throw UsageError{"parameter " + std::string(ColumnName(axis.parameter)) +
                           " is given more than once by --set/--sweep"};
        }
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
    std::vector<int> optimised;
    // Compared through a list instead of counters, because an optimised parameter may be a thermal
    // column, whose number lies outside the parameter table.
    for (const optimise::VariedParameter& range : o_.optimise) {
      if (std::find(optimised.begin(), optimised.end(), range.parameter) != optimised.end()) {
        throw UsageError{"parameter " + std::string(ColumnName(range.parameter)) +
                         " is given more than once by --optimise"};
      }
      optimised.push_back(range.parameter);
    }
  }

  // With a material file the melt is the file's: parameters 16-19 cannot be
  // named too.  A temperature needs a material (the die's own law has none);
  // the material may also come from the cases file, read later.
  void CheckMaterialOptions() const {
    // With a thermal file, the inlet temperature has to come from one place, so both other ways to
    // give a melt temperature are refused. Without one, the else branch refuses whatever has a
    // meaning only for the thermal model.
    if (o_.thermalFile) {
      if (!o_.materialFile)
        throw UsageError{"--thermal needs --material FILE.toml (a material with a temperature shift)"};
      if (o_.temperatureText) {
        throw UsageError{
            "--temperature and --thermal do not go together: the thermal file's inlet temperature is the melt's"};
      }
      for (const SweepAxis& axis : o_.sweeps) {
        if (axis.parameter == kTemperatureColumn) {
          throw UsageError{"--sweep temperature and --thermal do not go together: sweep inlet_temperature_C"};
        }
      }
    } else {
      if (!o_.thermalSets.empty()) {
        throw UsageError{"--set " + std::string(ThermalParameterName(o_.thermalSets.front().first)) +
                         " needs --thermal FILE.toml"};
      }
      for (const SweepAxis& axis : o_.sweeps) {
        if (IsThermalColumn(axis.parameter)) {
          throw UsageError{"--sweep " + std::string(ColumnName(axis.parameter)) + " needs --thermal FILE.toml"};
        }
      }
      if (o_.temperaturesCsvFile) throw UsageError{"--temperatures-csv needs --thermal FILE.toml"};
      for (const optimise::VariedParameter& range : o_.optimise) {
        if (IsThermalColumn(range.parameter)) {
          throw UsageError{"--optimise " + std::string(ColumnName(range.parameter)) + " needs --thermal FILE.toml"};
        }
      }
    }
    if (o_.materialFile) {
      // ParametersNamedByOptions supplies the option beside each parameter, so the refusal can
      // name what the user typed.
      const std::string refusal = MeltParameterRefusal(ParametersNamedByOptions(o_), "--material");
      if (!refusal.empty()) throw UsageError{refusal};
      return;
    }
    for (const SweepAxis& axis : o_.sweeps) {
      if (axis.parameter == kTemperatureColumn) throw UsageError{"--sweep temperature needs --material FILE.toml"};
    }
    // With a cases or window file this check stands back, since the material is not known from the
    // command line alone.
    if (o_.temperatureText && !o_.casesFile && !o_.windowFile) {
      throw UsageError{"--temperature needs --material FILE.toml"};
    }
  }

  // The limit holds for what one run computes: the grid, or one shard of it.
  void CheckGridSize() const {
    // With shards the grid may be larger by their number: four shards allow four times kMaxCases.
    // The product is taken in long long.
    const long long shards = o_.shard ? o_.shard->count : 1;
    const long long limit = kMaxCases * shards;
    long long cases = 1;
    std::string shape;
    for (const SweepAxis& axis : o_.sweeps) {
      // Stops the product just above the limit. As a count is at least 1, a product that has
      // reached limit + 1 stays there through the remaining axes, so the comparison below is still
      // right while shape goes on collecting the full text, such as "10 x 20 x 5".
      cases = std::min(cases * axis.count, limit + 1);  // factors <= kMaxCases * kMaxShards and kMaxCases: no overflow
      shape += (shape.empty() ? "" : " x ") + std::to_string(axis.count);
    }
    if (cases <= limit) return;
    std::string message = "the study grid " + shape + " has more than " + std::to_string(kMaxCases) + " cases";
    if (o_.shard) message += " per shard (--shard K/" + std::to_string(shards) + ")";
    throw UsageError{message};
  }

  Options& o_;
  // Holds the callbacks, which write through o_, and the list of left-overs that
  // ReadLeftOversSoFar goes through.
  CLI::App app_;
  std::size_t leftOversRead_ = 0;
  // Set by the first "--" and not cleared again, so it holds for the rest of the line.
  bool onlyOperands_ = false;
};

}  // namespace

// After an error the options are filled up to the mistake, so the caller must test ok() before
// using them. After StopReading there is no error, and help or version is set; the other options
// then hold just what came before it. UsageError needs its own handler because it does not derive
// from a standard exception.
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

// The pieces are joined by the compiler as adjacent literals, so TARNIVEL_VERSION must be defined
// as a quoted string.
std::string VersionText() { return "tarnivel-batch " TARNIVEL_VERSION "\n"; }

}  // namespace tarnivel::batch
