// Two named columns of numbers in a small CSV: a lip's bump test (offset_cm,
// response) and a gauge's scan (x_cm, thickness_um).  The first line names
// the columns (in any order, others refused); every other line holds two
// finite numbers; blank lines are skipped.  A refusal names the file and the
// line: "scan.csv: line 7: 'abc' in column thickness_um is not a number".
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnivel {

struct PointColumns {
  std::vector<double> first;       // the first named column, in the file's order
  std::vector<double> second;      // the second
  std::vector<std::size_t> lines;  // each point's line in the file
};

struct PointColumnsResult {
  std::optional<PointColumns> points;
  std::string message;  // otherwise the reason, naming the file and the line
  bool ok() const { return points.has_value(); }
};

PointColumnsResult ParsePointColumns(std::string_view text, std::string_view source,
                                     const std::array<std::string_view, 2>& names);

}  // namespace tarnivel
