// What every run of tarnivel-batch writes the same way: messages, the
// progress bar, numbers in fixed formats, the report and the data file.
#pragma once

#include <cstddef>
#include <cstdio>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "cli/OutputFile.h"
#include "solver/FieldTexts.h"
#include "solver/ModelState.h"

namespace tarnivel::batch {

// Index of the first text that is not a number, in reading order, or -1.
int FirstTextNotANumber(const FieldTexts& texts);

// "[#######.............]  35%  350/1000 cases" after a carriage return.
std::string ProgressLine(std::size_t finished, std::size_t total);

// Writes `message` and a line end.  Messages hold texts the user typed or a
// file held: shown escaped, no byte of them can cut a line or steer the
// terminal.
void Say(std::ostream& stream, std::string_view message);
// A case's warnings (CaseResult::warnings, "; " between them), a "Warning: " line each.
void SayWarnings(std::ostream& stream, std::string_view warnings);
// The message of a text that is not a number, and the first parameter of
// `texts` whose text is not one.
void ReportNotANumber(const FieldTexts& texts, const std::string& message, std::ostream& err);

// The message of --plot in a build that has no chart library.
inline constexpr std::string_view kCannotDrawPlots =
    "--plot: this build of tarnivel-batch cannot draw plots (Qt Charts was not found)";

// "SENTENCE (FILE: REASON)": a message of the program with the file it is
// about and the system's reason.
std::string WithFileAndReason(std::string_view sentence, std::string_view file, int errorNumber);

// The 21 texts as a data file, committed; with a material, its record after them.
bool WriteDataFile(const FieldTexts& texts, PendingFile& file, std::string& error);
// The report of `state`, solved from `texts`, into `file`, committed; with a
// material, its record after the input section.
// With a thermal model, `isothermalUniformity` is the report's figure of the
// same die at the inlet temperature throughout (IsothermalUniformity).
bool WriteReport(ModelState& state, const FieldTexts& texts, PendingFile& file, std::string& error,
                 std::optional<double> isothermalUniformity = std::nullopt);

// `args` in a printf format ("%.6f"): the fixed digits of the summaries and
// tables, a text of whatever length they take.
template <typename... Args>
std::string Printf(const char* format, Args... args) {
  const int size = std::snprintf(nullptr, 0, format, args...);
  if (size <= 0) return {};
  std::string text(static_cast<std::size_t>(size) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, args...);
  text.resize(static_cast<std::size_t>(size));
  return text;
}

}  // namespace tarnivel::batch
