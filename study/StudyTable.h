// The CSVs the batch writes, read back into columns: a study (--sweep or
// --cases), the trace of an optimisation (--optimise --csv) or the points of
// an operating window (--window --csv, --points-csv), recognised by the
// header.  Built for files of a million rows: the bytes are read once and
// every number goes straight into its column (std::from_chars), with no
// allocation per row.  A file that stops making sense part-way - a short row,
// text in a number column, a row cut by a crash - keeps the rows before it and
// says which line stopped the reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tarnivel {

// A window's table: case is the point's number, label and weight follow it,
// and a points CSV leads each row with the die's name.
enum class TableKind { NotATable, Study, Trace, Window };

struct NumberColumn {
  std::string name;
  std::vector<double> values;  // NaN where the field is empty or (in a parameter column) not a number
};

// A column of a few distinct words (outcome, stage, ...): a code per row.
struct WordColumn {
  std::string name;
  std::vector<std::string> words;  // the distinct words, in order of appearance
  std::vector<std::uint8_t> codes;
  int CodeOf(std::string_view word) const;  // -1 when no row has it
};

// A column of texts that repeat, as many distinct ones as there are (a
// material file per case): each text once and a code per row.
struct RepeatedTextColumn {
  std::string name;
  std::vector<std::string> texts;    // the distinct texts, in order of appearance
  std::vector<std::uint32_t> codes;  // per row
  std::string_view at(std::size_t row) const { return texts[codes[row]]; }
  // The code of `text`, added when it is new.
  std::uint32_t Add(std::string_view text);

 private:
  std::unordered_map<std::string, std::uint32_t> index_;
};

struct StudyTable {
  TableKind kind = TableKind::NotATable;
  bool precise = false;       // the precise mode's four diagnostic columns are there
  bool extras = false;        // the columns on request are there
  bool dieBody = false;       // the die-body columns are there
  bool withMaterial = false;  // the columns of cases with a material are there (warnings)
  bool thermal = false;       // the thermal model's columns are there
  std::size_t rows = 0;
  std::vector<std::string> parameterNames;  // the columns between case and outcome but material (a file's path)
  std::vector<double> caseNumbers;
  std::vector<NumberColumn> parameters;  // one per parameter name
  // The result columns (study/CaseRow.h names them); empty fields (a case that failed) are NaN.
  NumberColumn sweeps;
  NumberColumn entrancePressureMPa;
  NumberColumn uniformity;
  NumberColumn qDiff2MinPct;
  NumberColumn qDiff2MaxPct;
  NumberColumn maxOpeningSlot1Um;  // with a die body only
  NumberColumn maxOpeningSlot2Um;  // with a die body only
  NumberColumn exitMeanC;          // with a thermal model only
  NumberColumn exitMinC;           // with a thermal model only
  NumberColumn exitMaxC;           // with a thermal model only
  NumberColumn newtonSteps;        // precise mode only
  NumberColumn errorGrowth;        // precise mode only
  NumberColumn stepStiffness;      // precise mode only
  NumberColumn objective;          // traces only
  WordColumn outcome;
  WordColumn preciseStart;
  WordColumn stage;
  std::vector<std::uint8_t> feasible;  // traces: 1 for "yes"
  // A trace of an optimisation over an operating window (its objective the
  // worst or the mean U of the points; the result columns the worst point's).
  bool windowTrace = false;
  NumberColumn meanUniformity;
  NumberColumn maxPressureMPa;
  // Windows: each row's point label and weight, and the die it belongs to
  // (no word when the file has no die column: one die).
  std::vector<std::string> labels;
  NumberColumn weights;
  WordColumn die;
  // Each row's material file as the batch wrote it (no rows when the file has
  // no material column: the die's own law).
  RepeatedTextColumn material;
  // Each row's die-body file as the batch wrote it, empty for a rigid die (no
  // rows when the file has no die_body column).
  RepeatedTextColumn dieBodyFile;
  // The points of a window optimisation: each die's varied dimensions, one
  // column per parameter (named without kDieParameterPrefix).
  std::vector<NumberColumn> dieParameters;
  // The messages of the failed cases, one after the other; row k's is
  // messageText.substr(messageStart[k], messageStart[k + 1] - messageStart[k]).
  std::string messageText;
  std::vector<std::size_t> messageStart{0};

  // Why the reading stopped early, or why the file is not a table; the line is
  // 1-based (0: the file could not be read at all).
  std::string problem;
  std::size_t problemLine = 0;

  StudyTable();  // no rows, every column named
  bool complete() const { return kind != TableKind::NotATable && problem.empty(); }
  bool converged(std::size_t row) const;
  std::string_view message(std::size_t row) const;
  std::string_view outcomeOf(std::size_t row) const { return outcome.words[outcome.codes[row]]; }
  // Every number column the file has (parameters first), for "against any column".
  std::vector<const NumberColumn*> numberColumns() const;
};

// The bytes of a CSV as the batch writes it.
StudyTable ParseStudyTable(std::string_view bytes);
// Appends the rows of `more`, read from the same header as `table` (the
// rows a study has written since `table` was read), so that a growing study
// is followed without reading all of it again.  False when they cannot be
// joined (another header, a problem in either, more words than a column
// codes): then `table` is to be read again whole.
bool AppendStudyTable(StudyTable& table, const StudyTable& more);
// Room for `rows` rows in each column the table's header names, so that a
// study of a known size (a run from the workbench) grows without moving its
// columns: its memory is what its rows fill, never a column's old and new
// room at once.
void ReserveStudyTable(StudyTable& table, std::size_t rows);
// The same from a file; a file that cannot be opened is NotATable with the
// system's reason and problemLine 0.
StudyTable ReadStudyTable(const std::string& path);
// A study's CSV while the batch writes it: the rows so far, in case order, in
// FILE.partial beside FILE, renamed to FILE when the study ends; the viewer
// follows it.
inline constexpr std::string_view kPartialCsvSuffix = ".partial";

// True when the first line names a study, a trace or a window: "case,..." or
// "die,case,...".  The viewer tells them from reports by this.
bool LooksLikeStudyTable(std::string_view firstBytes);

// "line 12: ..." for the message of a file that stopped early.
std::string TableProblemText(const StudyTable& table);

// A study's rows laid out on the grid of its parameter values: the distinct
// values of each parameter in rising order, and each row's cell.  A list of
// cases whose values do not form a grid (a Monte Carlo study) has none.
struct StudyGrid {
  std::vector<std::vector<double>> axes;  // per parameter, distinct values rising
  std::vector<std::uint32_t> index;       // per row and parameter: rows * axes.size(), row-major
  std::size_t cellCount = 0;              // product of the axes' sizes
  // Per cell (the first axis slowest): a row lies there.
  std::vector<bool> taken;
  bool ok() const { return !axes.empty(); }
  std::size_t rows() const { return axes.empty() ? 0 : index.size() / axes.size(); }
  std::size_t axisIndex(std::size_t row, std::size_t parameter) const { return index[row * axes.size() + parameter]; }
};
// The grid of the table's parameter columns: none when a parameter value is
// not a number, when two rows share a cell, or when the cells are far more
// than the rows (a list of random cases).  A study still running fills part of its grid.
StudyGrid GridOf(const StudyTable& table);
// The grid of the rows a growing study added to the table since `grid` was
// found: their cells, where their values lie on the axes already or beyond
// their last values (a study written in case order), at the cost of the new
// rows alone (and of the rows' cells once more when an axis grew).  True
// when `grid` is then GridOf(table), row for row; false, leaving `grid` as
// it was, when that cannot be told without finding the grid again (a value
// between two of an axis, no grid before, or none now).
bool ExtendGrid(StudyGrid& grid, const StudyTable& table);

}  // namespace tarnivel
