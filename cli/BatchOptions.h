// Command line of tarnivel-batch: what the user asked for, checked before any
// file is touched or any case is computed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnivel::batch {

// Exit statuses; --help lists them, scripts depend on them.
enum ExitStatus : int {
  kExitOk = 0,
  kExitUsage = 1,            // bad command line: unknown option or name, malformed range, ...
  kExitDataFile = 2,         // the data file cannot be read or is not a correct data file
  kExitNotANumber = 3,       // a parameter text is not a number
  kExitOutput = 4,           // the report, CSV or plot cannot be written
  kExitNotConverged = 5,     // "Sorry, this case does not converge."
  kExitGuardedFailure = 6,   // Code-001 / Code-002: a slot leak cannot be evaluated
  kExitFloatingPoint = 7,    // a floating-point fault (division by zero, overflow, ...)
  kExitInterrupted = 130,    // Ctrl-C during a sweep (128 + SIGINT, as shells report it)
};

// A study cannot sensibly hold more cases than this; beyond it the user has
// almost certainly mistyped a COUNT.
inline constexpr long long kMaxCases = 1'000'000;

// One --sweep: COUNT evenly spaced values of a parameter from FROM to TO.
struct SweepAxis {
  int parameter = -1;  // index into kParameters
  double from = 0;
  double to = 0;
  int count = 1;
};

enum class PlotFormat { Svg, Png };

struct Options {
  bool help = false;
  bool version = false;
  std::optional<std::string> dataFile;
  std::optional<std::string> reportFile;  // -o; Result.txt when not given
  std::vector<std::pair<int, std::string>> sets;  // parameter index, text
  std::vector<SweepAxis> sweeps;
  std::optional<std::string> csvFile;
  std::optional<std::string> plotFile;
  PlotFormat plotFormat = PlotFormat::Svg;
  int threads = 0;  // 0: one per core

  bool isSweep() const { return !sweeps.empty(); }
};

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

std::string HelpText(unsigned cores);
std::string VersionText();  // "tarnivel-batch VERSION" and a newline

}  // namespace tarnivel::batch
