// Arbitrary bytes as a study CSV, an optimisation trace or a window's rows.  The reader must keep
// its columns in step (every column as long as the row count), say why when it
// stops before the end or does not recognise the file, name a line within the
// bytes, and never read past them; the grid and the percentiles of whatever
// rows it kept must not fail either.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "study/Percentile.h"
#include "study/StudyTable.h"

namespace {

constexpr char kFuzzTarget[] = "study table reader";

bool IsBlankLastLine(std::string_view tail) {
  std::string text;
  for (const char c : tail) {
    if (c != '\r') text += c;
  }
  return text.empty() || text == "\"\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const tarnivel::StudyTable t = tarnivel::ParseStudyTable(bytes);
  const std::size_t lines = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1;

  if (t.kind == tarnivel::TableKind::NotATable) {
    CHECK(t.rows == 0);
    CHECK(t.problemLine == 1);
    CHECK(!t.problem.empty());
    return 0;
  }
  // Every row takes a line of its own after the header.
  CHECK(t.rows + 1 <= lines);
  CHECK(t.problem.empty() == (t.problemLine == 0));
  CHECK(t.problemLine <= lines);
  CHECK(t.problem.empty() || t.problemLine >= t.rows + 2);
  // A file read to its end has every row end with a line end: what follows
  // the last one, if anything, is a blank line (nothing or "", with CRs),
  // which the reader skips.
  if (t.problem.empty() && t.rows > 0) CHECK(IsBlankLastLine(bytes.substr(bytes.rfind('\n') + 1)));

  CHECK(t.caseNumbers.size() == t.rows);
  CHECK(t.outcome.codes.size() == t.rows);
  CHECK(t.messageStart.size() == t.rows + 1);
  CHECK(t.messageStart.back() == t.messageText.size());
  for (const tarnivel::NumberColumn* column : t.numberColumns()) CHECK(column->values.size() == t.rows);
  CHECK(t.parameters.size() == t.parameterNames.size());
  if (t.precise) CHECK(t.preciseStart.codes.size() == t.rows);
  if (t.kind == tarnivel::TableKind::Trace) {
    CHECK(t.stage.codes.size() == t.rows);
    CHECK(t.feasible.size() == t.rows);
  }
  CHECK(!t.windowTrace || t.kind == tarnivel::TableKind::Trace);
  if (t.kind == tarnivel::TableKind::Window) {
    CHECK(t.labels.size() == t.rows);
    CHECK(t.weights.values.size() == t.rows);
    CHECK(t.die.words.empty() || t.die.codes.size() == t.rows);
    for (const std::uint8_t code : t.die.codes) CHECK(code < t.die.words.size());
  } else {
    CHECK(t.labels.empty() && t.die.codes.empty());
  }
  for (std::size_t row = 0; row < t.rows; ++row) {
    CHECK(t.outcome.codes[row] < t.outcome.words.size());
    CHECK(t.message(row).size() <= bytes.size());
    (void)t.converged(row);
  }

  const tarnivel::StudyGrid grid = tarnivel::GridOf(t);
  if (grid.ok()) {
    CHECK(grid.index.size() == t.rows * t.parameters.size());
    for (std::size_t p = 0; p < grid.axes.size(); ++p) {
      for (std::size_t row = 0; row < t.rows; ++row) {
        CHECK(grid.axisIndex(row, p) < grid.axes[p].size());
        CHECK(grid.axes[p][grid.axisIndex(row, p)] == t.parameters[p].values[row]);
      }
    }
  }
  const double median = tarnivel::Percentile(t.uniformity.values, 50);
  CHECK(std::isnan(median) || std::isfinite(median));
  return 0;
}
