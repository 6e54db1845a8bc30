#include "report/PointColumns.h"

#include <cmath>

#include "report/CsvLines.h"
#include "solver/NumberText.h"

namespace tarnivel {

namespace {

struct Refused {
  std::string reason;
};

// Where each named column is among the header's fields.
std::array<std::size_t, 2> HeaderColumns(const std::vector<std::string>& fields,
                                         const std::array<std::string_view, 2>& names) {
  std::array<std::size_t, 2> at{fields.size(), fields.size()};
  for (std::size_t f = 0; f < fields.size(); ++f) {
    const std::string_view name = TrimmedField(fields[f]);
    std::size_t which = 0;
    while (which < 2 && names[which] != name) ++which;
    if (which == 2) throw Refused{"line 1: unknown column '" + std::string(name) + "'"};
    if (at[which] != fields.size()) throw Refused{"line 1: column " + std::string(name) + " named twice"};
    at[which] = f;
  }
  for (std::size_t which = 0; which < 2; ++which) {
    if (at[which] == fields.size()) throw Refused{"line 1: no column " + std::string(names[which])};
  }
  return at;
}

double Cell(const std::vector<std::string>& fields, std::size_t at, std::string_view name, std::size_t line) {
  const std::string_view text = TrimmedField(fields[at]);
  const std::optional<double> value = TryTextToFloat(text, '.');
  if (!value || !std::isfinite(*value)) {
    throw Refused{"line " + std::to_string(line) + ": '" + std::string(text) + "' in column " + std::string(name) +
                  " is not a finite number"};
  }
  return *value;
}

PointColumns ReadAll(std::string_view text, const std::array<std::string_view, 2>& names) {
  CsvLines lines(text);
  std::string_view line;
  std::vector<std::string> fields;
  while (lines.Next(line) && BlankLine(line)) {
  }
  if (BlankLine(line)) throw Refused{"empty: no header " + std::string(names[0]) + "," + std::string(names[1])};
  if (!SplitCsvLine(line, fields)) throw Refused{"line " + std::to_string(lines.number()) + ": a quote left open"};
  const std::array<std::size_t, 2> at = HeaderColumns(fields, names);
  PointColumns points;
  while (lines.Next(line)) {
    if (BlankLine(line)) continue;
    const std::size_t number = lines.number();
    if (!SplitCsvLine(line, fields)) throw Refused{"line " + std::to_string(number) + ": a quote left open"};
    if (fields.size() != 2) {
      throw Refused{"line " + std::to_string(number) + ": " + std::to_string(fields.size()) + " fields, not 2"};
    }
    points.first.push_back(Cell(fields, at[0], names[0], number));
    points.second.push_back(Cell(fields, at[1], names[1], number));
    points.lines.push_back(number);
  }
  return points;
}

}  // namespace

PointColumnsResult ParsePointColumns(std::string_view text, std::string_view source,
                                     const std::array<std::string_view, 2>& names) {
  PointColumnsResult result;
  try {
    result.points = ReadAll(text, names);
  } catch (const Refused& refused) {
    result.message = std::string(source) + ": " + refused.reason;
  }
  return result;
}

}  // namespace tarnivel
