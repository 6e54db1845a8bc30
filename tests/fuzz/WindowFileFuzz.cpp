// Arbitrary bytes as a --window file.  The reader must end in one of two ways:
// points whose every parameter and temperature text is a number and every
// weight a positive number, each with its melt columns in the file's order,
// or a message that names the file - never a crash, a hang or a read past
// the bytes.  A window it reads, written out again with every field
// quoted, reads back as the same window, and its weighted mean of any U lies
// between their smallest and largest.  A UTF-8 byte-order mark before the
// bytes changes nothing, not even a message's line number.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "solver/ModelState.h"
#include "solver/NumberText.h"
#include "study/CsvText.h"
#include "study/OperatingWindow.h"

namespace {

using namespace tarnivel;

constexpr char kFuzzTarget[] = "window file reader";

std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

// The window as a file: label and weight, then the parameters and the melt
// columns, every field quoted.
std::string Written(const OperatingWindow& w) {
  std::string text = "label,weight";
  for (const int k : w.parameters) text += "," + std::string(kParameters[k].name);
  for (const std::string& name : w.extras) text += "," + name;
  text += "\n";
  for (const Scenario& p : w.points) {
    text += Quoted(p.label) + "," + Quoted(FormatNumber(p.weight));
    for (const auto& [k, value] : p.parameters) text += "," + Quoted(value);
    for (const auto& [name, value] : p.extras) text += "," + Quoted(value);
    text += "\n";
  }
  return text;
}

void CheckPoints(const OperatingWindow& w) {
  CHECK(!w.points.empty());
  for (std::size_t n = 0; n < w.points.size(); ++n) {
    const Scenario& p = w.points[n];
    CHECK(std::isfinite(p.weight) && p.weight > 0);
    CHECK(p.parameters.size() == w.parameters.size());
    for (std::size_t c = 0; c < p.parameters.size(); ++c) {
      CHECK(p.parameters[c].first == w.parameters[c]);
      CHECK(TryTextToFloat(p.parameters[c].second, '.').has_value());
    }
    CHECK(p.extras.size() == w.extras.size());
    for (std::size_t c = 0; c < p.extras.size(); ++c) {
      CHECK(p.extras[c].first == w.extras[c]);
      if (p.extras[c].first == kWindowTemperatureColumn) CHECK(TryTextToFloat(p.extras[c].second, '.').has_value());
      if (p.extras[c].first == kWindowMaterialColumn) CHECK(p.extras[c].second.find('\0') == std::string::npos);
    }
    if (!w.labelled) CHECK(p.label == std::to_string(n + 1));
    if (!w.weighted) CHECK(p.weight == 1);
    CHECK(p.label.find('\n') == std::string::npos);
  }
}

bool SameWindow(const OperatingWindow& a, const OperatingWindow& b) {
  if (a.error != b.error || a.parameters != b.parameters || a.extras != b.extras || a.labelled != b.labelled ||
      a.weighted != b.weighted || a.points.size() != b.points.size()) {
    return false;
  }
  for (std::size_t n = 0; n < a.points.size(); ++n) {
    const Scenario& p = a.points[n];
    const Scenario& q = b.points[n];
    if (p.label != q.label || !(p.weight == q.weight) || p.parameters != q.parameters || p.extras != q.extras) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const OperatingWindow w = ParseOperatingWindow(bytes, "fuzz.csv");
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (!bytes.starts_with(kByteOrderMark)) {
    std::string marked(kByteOrderMark);
    marked += bytes;
    CHECK(SameWindow(ParseOperatingWindow(marked, "fuzz.csv"), w));
  }
  if (!w.ok()) {
    CHECK(w.error.rfind("--window \"fuzz.csv\"", 0) == 0);
    CHECK(w.points.empty() || !w.error.empty());
    return 0;
  }
  CheckPoints(w);
  // Whatever the weights, their mean of the points' U lies between the
  // smallest and the largest U (to the rounding of the sums).
  std::vector<CaseResult> solved(w.points.size());
  for (std::size_t n = 0; n < solved.size(); ++n) {
    solved[n].outcome = Outcome::Converged;
    solved[n].uniformity = 0.9 + 0.1 * static_cast<double>(n % 7) / 6;
  }
  const WindowSummary summary = SummariseWindow(w, solved);
  CHECK(summary.allSolved);
  CHECK(summary.meanUniformity >= summary.worstUniformity - 1e-12);
  CHECK(summary.meanUniformity <= summary.worstUniformity + summary.spread + 1e-12);
  const OperatingWindow again = ParseOperatingWindow(Written(w), "again.csv");
  CHECK(again.ok());
  CHECK(again.parameters == w.parameters);
  CHECK(again.extras == w.extras);
  CHECK(again.points.size() == w.points.size());
  for (std::size_t n = 0; n < w.points.size(); ++n) {
    CHECK(again.points[n].label == w.points[n].label);
    CHECK(again.points[n].weight == w.points[n].weight);
    CHECK(again.points[n].parameters == w.points[n].parameters);
    CHECK(again.points[n].extras == w.points[n].extras);
  }
  return 0;
}
