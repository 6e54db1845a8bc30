// Reads a result report back: the inverse of the report writer.  A report is
// 236 lines (CR LF or LF ends) in code page 932: the input section, the two
// zone tables and the two summary lines; then a thermal model's lines, a die
// body's and a general melt law's, each when the die has one.  Numbers may
// carry a point or a comma as their decimal mark, as the writer's locale gave
// it.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/DataFile.h"
#include "report/ResultColumns.h"
#include "solver/MeltLaw.h"
#include "solver/ModelState.h"

namespace tarnivel {

// One column of a zone table: rows 1 to 100 in entries 0 to 99.
using ReportColumn = std::array<double, kIntervals>;

struct ReportContents {
  std::array<double, kParameterCount> inputs{};  // the input section, in canonical order
  // Both zone tables, in the order of kResultColumns.
  std::array<ReportColumn, kResultColumns.size()> columns{};
  std::string entrancePressureText;  // MPa, as printed
  std::string uniformityText;        // as printed
  double entrancePressure = 0;       // MPa
  double uniformity = 0;
  // A general melt law's report has its law after line 236 (MeltLines):
  // read back and checked as a material file would be.  None for the die's
  // own law, whose constants are parameters 16-19 of the input section.
  std::optional<MeltLaw> meltLaw;
  double meltTemperatureC = 0;
  // A die with a body has its lines after line 236 (DieBodyLines), before a
  // melt law's: the die-body file as the run named it (its H1 and H2 columns
  // are the gaps under load; the body itself is in that file).  Empty for a
  // rigid die.
  std::string dieBodyFile;
  // A die with a thermal model has its lines after line 236 (ThermalLines),
  // before a die body's: the thermal file as the run named it, and the six
  // lines of figures after it as printed (the temperatures across the width
  // are not in the report: the die solved again from its files gives them).
  // Empty for a die at one temperature.
  std::string thermalFile;
  std::vector<std::string> thermalLines;
  // A report of a case with a material names it after line 23.
  std::optional<MaterialRecord> material;

  double input(std::string_view parameter) const;  // by its kParameters name
  // A column of either table by its printed name, e.g. "Q_DIFF2".
  const ReportColumn& column(std::string_view name) const;
};

struct ReportReadResult {
  enum class Status {
    Ok,          // all 236 lines read
    InputsOnly,  // the input section alone: the calculation did not complete
    NotAReport,
    CannotOpen,
  };
  Status status = Status::NotAReport;
  ReportContents contents;  // complete when Ok; the inputs when InputsOnly
  std::string reason;       // what was wrong, when NotAReport (e.g. "line 30: ...")

  bool ok() const { return status == Status::Ok; }
};

// Parses the bytes of a report file.
ReportReadResult ParseReport(std::string_view bytes);

// A file this large is not read: no report comes near it.
inline constexpr std::size_t kLargestReportBytes = 1 << 20;

// Reads and parses the file at `path`; its bytes go to `bytes` when given.
ReportReadResult ReadReport(const std::string& path, std::string* bytes = nullptr);

// The text to show in place of a file that did not read, for its `name`:
// "NAME holds the inputs only: the calculation did not complete",
// "NAME is not a report", "NAME cannot be read".  Empty when Ok.
std::string ReportReadMessage(const ReportReadResult& result, std::string_view name);

// The report's code page 932 text as UTF-8.  With `keepColumns`, each
// character written in two bytes widens the next blank (or the line end) by a
// space: it takes two columns in the file, one on the screen, and the
// fixed-width layout stays aligned ("\x83\xC9" "1 (-)" becomes "λ1  (-)").
// Bytes that are not code page 932 become U+FFFD.
std::string Cp932ToUtf8(std::string_view bytes, bool keepColumns = false);

}  // namespace tarnivel
