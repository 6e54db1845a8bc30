// The row of one case, as a study's CSV, an optimiser's trace, an operating
// window's CSV, the viewer's reader and the Python module's tables all hold
// it: the case's figures, the precise mode's diagnostics, and the extras of
// traces and windows.  Every such column is one entry of kCaseColumns below,
// and every writer and reader iterates that table: a column's name, unit,
// the rows that have it and how its cell is printed are written nowhere else.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "solver/Outcome.h"
#include "solver/SolveMode.h"
#include "study/CaseResult.h"
#include "study/StudyTable.h"

namespace tarnivel {

// What an optimiser's trace adds to the row of each die it tried.
struct TraceExtras {
  std::string_view stage;  // the search stage that tried it
  double objective = 0;    // when the die solved
  bool feasible = false;
};

// What a trace over an operating window adds: the row's figures are then the
// worst point's.
struct WindowExtras {
  std::string_view worstPoint;  // its label (the first failed point's when one failed); empty when unknown
  double meanUniformity = 0;    // the weighted mean U, when every point solved
  double maxPressureMPa = 0;    // the highest entrance pressure of the points, when every point solved
};

// One row, as the writers see it: the case and, in a trace, its extras.
struct CaseRow {
  const CaseResult& result;
  TraceExtras trace{};
  WindowExtras window{};
};

// The rows of a file or table: which columns it has.
struct RowShape {
  SolveMode mode = SolveMode::Shooting;
  bool trace = false;        // an optimiser's trace
  bool windowTrace = false;  // a trace over an operating window (implies trace)
  bool extras = false;       // the columns on request too
  bool dieBody = false;      // the cases have a die body
  bool material = false;     // a case with a material: the columns with a material too
  bool thermal = false;      // the cases have a thermal model
};

// In which rows a column is: every row, a precise run's only, only the rows
// of a table that asks for the columns on request (in either mode), only the
// rows of a file whose cases have a material, or only the rows of cases with
// a die body, or only those of cases with a thermal model (in either mode),
// so that a new column changes no output that does not ask for it.
enum class ColumnMode { Both, PreciseOnly, OnRequest, WithMaterial, WithDieBody, WithThermal };
// What a column tells: a figure of the case, how the solver got it, or an
// extra of a trace or of a trace over a window.  The viewer offers a row's
// numbers in this order.
enum class ColumnKind { Figure, Diagnostic, TraceExtra, WindowExtra };
// How a cell is printed in a CSV and held in the Python tables: words and
// texts as str (the text even where the CSV leaves the field empty, so that a
// failed window die still names its worst point), counts as int64 (-1 where
// the field is empty), numbers as float64 (NaN there), yes or no as bool.
enum class CellType {
  Word,    // one of a few words (an outcome, a stage): printed as it is
  Text,    // any text: quoted and escaped for the CSV
  Count,   // an integer
  Number,  // the shortest text that reads back as the double
  YesNo,   // "yes" or "no"
};

// A row's cell of one column: its value, or none (an empty field).
struct Cell {
  bool present = false;
  double number = 0;      // Count, Number and YesNo (1: yes)
  std::string_view text;  // Word and Text
};

// Where the viewer's reader keeps a column in a StudyTable; none: it skips it.
struct TableSlot {
  NumberColumn StudyTable::*numbers = nullptr;             // Count and Number
  WordColumn StudyTable::*words = nullptr;                 // Word
  std::vector<std::uint8_t> StudyTable::*flags = nullptr;  // YesNo: 1 for yes
  std::string StudyTable::*texts = nullptr;                // Text: the rows' texts one after the other
  RepeatedTextColumn StudyTable::*repeated = nullptr;      // Text that repeats: each once, a code per row
};
constexpr TableSlot Kept(NumberColumn StudyTable::*m) { return {m, nullptr, nullptr, nullptr}; }
constexpr TableSlot Kept(WordColumn StudyTable::*m) { return {nullptr, m, nullptr, nullptr}; }
constexpr TableSlot Kept(std::vector<std::uint8_t> StudyTable::*m) { return {nullptr, nullptr, m, nullptr}; }
constexpr TableSlot Kept(std::string StudyTable::*m) { return {nullptr, nullptr, nullptr, m}; }
constexpr TableSlot Kept(RepeatedTextColumn StudyTable::*m) { return {nullptr, nullptr, nullptr, nullptr, m}; }
inline constexpr TableSlot kNotKept{};

struct CaseColumnInfo {
  std::string_view name;
  std::string_view unit;  // empty for words, texts and counts
  ColumnMode mode;
  ColumnKind kind;
  CellType type;
  Cell (*cell)(const CaseRow& row);
  TableSlot table;
  bool pythonTrace;  // also a column of the Python module's optimisation trace
};

// The two common cells: a value that only a converged case has (its figures
// and diagnostics, a trace's objective), and a text that every row has.
namespace case_cells {

inline Cell IfConverged(const CaseRow& row, double value) { return {row.result.converged(), value, {}}; }
inline Cell Always(std::string_view text) { return {true, 0, text}; }

}  // namespace case_cells

// In the order of the CSV: the figures and diagnostics, the precise mode's
// four before the message, then a trace's extras and a window trace's.
// clang-format off
inline constexpr auto kCaseColumns = std::to_array<CaseColumnInfo>({
    {"outcome", "", ColumnMode::Both, ColumnKind::Figure, CellType::Word,
     [](const CaseRow& r) { return case_cells::Always(OutcomeName(r.result.outcome)); },
     Kept(&StudyTable::outcome), true},
    {"sweeps", "", ColumnMode::Both, ColumnKind::Diagnostic, CellType::Count,
     [](const CaseRow& r) { return Cell{r.result.sweeps >= 0, static_cast<double>(r.result.sweeps), {}}; },
     Kept(&StudyTable::sweeps), false},
    {"entrance_pressure_MPa", "MPa", ColumnMode::Both, ColumnKind::Figure, CellType::Number,
     [](const CaseRow& r) { return case_cells::IfConverged(r, r.result.entrancePressureMPa); },
     Kept(&StudyTable::entrancePressureMPa), true},
    {"uniformity", "-", ColumnMode::Both, ColumnKind::Figure, CellType::Number,
     [](const CaseRow& r) { return case_cells::IfConverged(r, r.result.uniformity); },
     Kept(&StudyTable::uniformity), true},
    {"Q_DIFF2_min_pct", "%", ColumnMode::Both, ColumnKind::Figure, CellType::Number,
     [](const CaseRow& r) { return case_cells::IfConverged(r, r.result.qDiff2Min); },
     Kept(&StudyTable::qDiff2MinPct), false},
    {"Q_DIFF2_max_pct", "%", ColumnMode::Both, ColumnKind::Figure, CellType::Number,
     [](const CaseRow& r) { return case_cells::IfConverged(r, r.result.qDiff2Max); },
     Kept(&StudyTable::qDiff2MaxPct), false},
    {"SR_S2_max_1_s", "1/s", ColumnMode::OnRequest, ColumnKind::Figure, CellType::Number,
     [](const CaseRow& r) { return case_cells::IfConverged(r, r.result.slot2ShearRateMax); },
     kNotKept, false},
    // The die-body file is a path per case: nothing to draw, but the die a
    // row opens on takes it.
    {"die_body", "", ColumnMode::WithDieBody, ColumnKind::Figure, CellType::Text,
     [](const CaseRow& r) { return case_cells::Always(r.result.dieBody); },
     Kept(&StudyTable::dieBodyFile), false},
    {"max_opening_slot1_um", "um", ColumnMode::WithDieBody, ColumnKind::Figure, CellType::Number,
     [](const CaseRow& r) { return case_cells::IfConverged(r, r.result.maxOpeningUm[0]); },
     Kept(&StudyTable::maxOpeningSlot1Um), false},
    {"max_opening_slot2_um", "um", ColumnMode::WithDieBody, ColumnKind::Figure, CellType::Number,
     [](const CaseRow& r) { return case_cells::IfConverged(r, r.result.maxOpeningUm[1]); },
     Kept(&StudyTable::maxOpeningSlot2Um), false},
    {"exit_mean_C", "C", ColumnMode::WithThermal, ColumnKind::Figure, CellType::Number,
     [](const CaseRow& r) { return case_cells::IfConverged(r, r.result.exitMeanC); },
     Kept(&StudyTable::exitMeanC), false},
    {"exit_min_C", "C", ColumnMode::WithThermal, ColumnKind::Figure, CellType::Number,
     [](const CaseRow& r) { return case_cells::IfConverged(r, r.result.exitMinC); },
     Kept(&StudyTable::exitMinC), false},
    {"exit_max_C", "C", ColumnMode::WithThermal, ColumnKind::Figure, CellType::Number,
     [](const CaseRow& r) { return case_cells::IfConverged(r, r.result.exitMaxC); },
     Kept(&StudyTable::exitMaxC), false},
    {"precise_start", "", ColumnMode::PreciseOnly, ColumnKind::Diagnostic, CellType::Word,
     [](const CaseRow& r) { return Cell{r.result.converged(), 0, r.result.preciseStart}; },
     Kept(&StudyTable::preciseStart), false},
    {"newton_steps", "", ColumnMode::PreciseOnly, ColumnKind::Diagnostic, CellType::Count,
     [](const CaseRow& r) { return case_cells::IfConverged(r, r.result.newtonSteps); },
     Kept(&StudyTable::newtonSteps), false},
    {"error_growth", "-", ColumnMode::PreciseOnly, ColumnKind::Diagnostic, CellType::Number,
     [](const CaseRow& r) { return case_cells::IfConverged(r, r.result.growthFactor); },
     Kept(&StudyTable::errorGrowth), false},
    {"step_x_stiffness", "-", ColumnMode::PreciseOnly, ColumnKind::Diagnostic, CellType::Number,
     [](const CaseRow& r) { return case_cells::IfConverged(r, r.result.maxStepStiffness); },
     Kept(&StudyTable::stepStiffness), false},
    {"message", "", ColumnMode::Both, ColumnKind::Figure, CellType::Text,
     [](const CaseRow& r) { return case_cells::Always(r.result.message); },
     Kept(&StudyTable::messageText), false},
    {"warnings", "", ColumnMode::WithMaterial, ColumnKind::Figure, CellType::Text,
     [](const CaseRow& r) { return case_cells::Always(r.result.warnings); },
     kNotKept, true},
    {"stage", "", ColumnMode::Both, ColumnKind::TraceExtra, CellType::Word,
     [](const CaseRow& r) { return case_cells::Always(r.trace.stage); },
     Kept(&StudyTable::stage), true},
    {"objective", "", ColumnMode::Both, ColumnKind::TraceExtra, CellType::Number,
     [](const CaseRow& r) { return case_cells::IfConverged(r, r.trace.objective); },
     Kept(&StudyTable::objective), true},
    {"feasible", "", ColumnMode::Both, ColumnKind::TraceExtra, CellType::YesNo,
     [](const CaseRow& r) { return Cell{true, r.trace.feasible ? 1.0 : 0.0, {}}; },
     Kept(&StudyTable::feasible), true},
    // Named in the CSV only when every point solved (the row then converged).
    {"worst_point", "", ColumnMode::Both, ColumnKind::WindowExtra, CellType::Text,
     [](const CaseRow& r) { return Cell{r.result.converged(), 0, r.window.worstPoint}; },
     kNotKept, true},
    {"mean_uniformity", "-", ColumnMode::Both, ColumnKind::WindowExtra, CellType::Number,
     [](const CaseRow& r) { return case_cells::IfConverged(r, r.window.meanUniformity); },
     Kept(&StudyTable::meanUniformity), true},
    {"max_entrance_pressure_MPa", "MPa", ColumnMode::Both, ColumnKind::WindowExtra, CellType::Number,
     [](const CaseRow& r) { return case_cells::IfConverged(r, r.window.maxPressureMPa); },
     Kept(&StudyTable::maxPressureMPa), true},
});
// clang-format on

// Every name once, and the reader's slot of a column fits its cells.
static_assert([] {
  for (std::size_t a = 0; a < kCaseColumns.size(); ++a) {
    for (std::size_t b = a + 1; b < kCaseColumns.size(); ++b) {
      if (kCaseColumns[a].name == kCaseColumns[b].name) return false;
    }
  }
  return true;
}());
// StudyTable keeps one column of texts (the messages, with messageStart).
static_assert([] {
  int texts = 0;
  for (const CaseColumnInfo& c : kCaseColumns) texts += c.table.texts != nullptr ? 1 : 0;
  return texts <= 1;
}());
static_assert([] {
  for (const CaseColumnInfo& c : kCaseColumns) {
    const bool number = c.type == CellType::Count || c.type == CellType::Number;
    if (c.table.numbers != nullptr && !number) return false;
    if (c.table.words != nullptr && c.type != CellType::Word) return false;
    if (c.table.flags != nullptr && c.type != CellType::YesNo) return false;
    if (c.table.texts != nullptr && c.type != CellType::Text) return false;
  }
  return true;
}());

// Whether rows of `shape` have the column.
constexpr bool HasColumn(const RowShape& shape, const CaseColumnInfo& column) {
  if (column.mode == ColumnMode::PreciseOnly && shape.mode != SolveMode::Precise) return false;
  if (column.mode == ColumnMode::OnRequest && !shape.extras) return false;
  if (column.mode == ColumnMode::WithDieBody && !shape.dieBody) return false;
  if (column.mode == ColumnMode::WithThermal && !shape.thermal) return false;
  if (column.mode == ColumnMode::WithMaterial && !shape.material) return false;
  switch (column.kind) {
    case ColumnKind::Figure:
    case ColumnKind::Diagnostic:
      return true;
    case ColumnKind::TraceExtra:
      return shape.trace || shape.windowTrace;
    case ColumnKind::WindowExtra:
      return shape.windowTrace;
  }
  return false;
}

// The column named `name`, for the few a program reads by name: a
// name that is not a column does not compile.
consteval const CaseColumnInfo& CaseColumnNamed(std::string_view name) {
  for (const CaseColumnInfo& c : kCaseColumns) {
    if (c.name == name) return c;
  }
  throw std::invalid_argument("no case column " + std::string(name));
}

// The columns before a row's parameters: its number; an operating window's
// point label and weight after it, and in a points CSV the die's name before
// it.  After the parameters, the material file and melt temperature of a
// study with material files.
inline constexpr std::string_view kCaseNumberColumn = "case";
inline constexpr std::string_view kWindowLabelColumn = "label";
inline constexpr std::string_view kWindowWeightColumn = "weight";
inline constexpr std::string_view kWindowDieColumn = "die";
inline constexpr std::string_view kCaseMaterialColumn = "material";
inline constexpr std::string_view kCaseTemperatureColumn = "temperature_C";
// After the result columns of a points CSV of a window optimisation, the
// dimensions each die was given: one column per varied parameter, named by
// this prefix and the parameter ("die_TaperGamma").  A window solved alone
// has none, so its file is as it was.
inline constexpr std::string_view kDieParameterPrefix = "die_";
inline std::string DieParameterColumn(std::string_view parameter) {
  return std::string(kDieParameterPrefix) + std::string(parameter);
}

// The names of the columns of `shape`, each after a comma.
std::string CaseRowHeader(const RowShape& shape);
// The fields of the row's columns of `shape`, each after a comma.
std::string CaseRowFields(const CaseRow& row, const RowShape& shape);
// One cell as the CSV prints it; empty when the cell has no value.
std::string CellText(const CaseColumnInfo& column, const Cell& cell);

}  // namespace tarnivel
