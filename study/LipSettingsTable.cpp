#include "study/LipSettingsTable.h"

#include <cmath>
#include <optional>

#include "report/BoundedFile.h"
#include "report/CsvLines.h"
#include "solver/NumberText.h"

namespace tarnivel {

namespace {

// Each data line's fields, after the header `header`; the error otherwise.
template <typename Row>
std::string ReadRows(std::string_view text, std::string_view name, std::string_view header, std::size_t count,
                     Row&& row) {
  CsvLines lines(text);
  std::string_view line;
  if (!lines.Next(line) || line != header) return std::string(name) + ": line 1: not " + std::string(header);
  std::vector<std::string> fields;
  while (lines.Next(line)) {
    if (line.empty()) continue;
    const std::string where = std::string(name) + ": line " + std::to_string(lines.number()) + ": ";
    if (!SplitCsvLine(line, fields) || fields.size() != count) {
      return where + std::to_string(fields.size()) + " fields, not " + std::to_string(count);
    }
    if (std::string problem = row(fields); !problem.empty()) return where + problem;
  }
  return {};
}

std::optional<double> Number(const std::string& field) {
  const std::optional<double> value = TryTextToFloat(field, '.');
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

}  // namespace

bool LooksLikeLipBoltTable(std::string_view start) { return start.starts_with(kLipBoltHeader); }

LipBoltTable ParseLipBoltTable(std::string_view text, std::string_view name) {
  LipBoltTable t;
  t.error = ReadRows(text, name, kLipBoltHeader, 4, [&](const std::vector<std::string>& f) -> std::string {
    const std::optional<double> x = Number(f[1]);
    const std::optional<double> move = Number(f[2]);
    if (!x || !move) return "x_cm and move_um must be finite numbers";
    if (f[3] != "yes" && f[3] != "no") return "at_limit must be yes or no";
    t.xCm.push_back(*x);
    t.moveUm.push_back(*move);
    t.atLimit.push_back(f[3] == "yes");
    return {};
  });
  if (t.error.empty() && t.xCm.empty()) t.error = std::string(name) + ": no bolts";
  return t;
}

LipProfileTable ParseLipProfileTable(std::string_view text, std::string_view name) {
  LipProfileTable t;
  t.error = ReadRows(text, name, kLipProfileHeader, 4, [&](const std::vector<std::string>& f) -> std::string {
    const std::optional<double> x = Number(f[1]);
    const std::optional<double> before = Number(f[2]);
    const std::optional<double> after = Number(f[3]);
    if (!x || !before || !after) return "x_cm, Q_DIFF2_before_pct and Q_DIFF2_after_pct must be finite numbers";
    t.xCm.push_back(*x);
    t.beforePct.push_back(*before);
    t.afterPct.push_back(*after);
    return {};
  });
  return t;
}

// A bolt table or a profile of a few dozen rows: 16 MiB is far past either.
constexpr std::size_t kMaxLipTableBytes = std::size_t{16} * 1024 * 1024;

LipBoltTable ReadLipBoltTable(const std::string& path) {
  std::string problem;
  const std::optional<std::string> text = ReadBoundedFile(path, kMaxLipTableBytes, "a bolt table", problem);
  if (!text) return {{}, {}, {}, path + ": " + problem};
  return ParseLipBoltTable(*text, path);
}

LipProfileTable ReadLipProfileTable(const std::string& path) {
  std::string problem;
  const std::optional<std::string> text = ReadBoundedFile(path, kMaxLipTableBytes, "an exit profile", problem);
  if (!text) return {{}, {}, {}, path + ": " + problem};
  return ParseLipProfileTable(*text, path);
}

std::string LipProfilePath(const std::string& boltTablePath) {
  const std::string suffix = ".csv";
  if (boltTablePath.size() >= suffix.size() &&
      boltTablePath.compare(boltTablePath.size() - suffix.size(), suffix.size(), suffix) == 0) {
    return boltTablePath.substr(0, boltTablePath.size() - suffix.size()) + ".profile.csv";
  }
  return boltTablePath + ".profile.csv";
}

}  // namespace tarnivel
