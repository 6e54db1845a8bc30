#include "report/LipFile.h"
#include "report/BoundedFile.h"

#include <cstdio>
#include <filesystem>
#include <utility>

#include "report/CsvLines.h"
#include "report/PointColumns.h"
#include "report/TomlReading.h"

namespace tarnivel {

using namespace toml_reading;  // NOLINT: the readers' shared parts

namespace {

// A lip file is a few hundred bytes, a bump test or a scan a few thousand
// lines; anything much longer is not one.
constexpr std::size_t kMaxLipFileBytes = std::size_t{1024} * 1024;
constexpr std::size_t kMaxPointFileBytes = std::size_t{16} * 1024 * 1024;
constexpr std::size_t kMaxBolts = 1000;
// A film a metre thick is no scan; it also keeps the scan's means finite.
constexpr double kMaxThicknessUm = 1e6;

LipResult Refused(std::string_view source, const std::string& what) {
  LipResult result;
  result.message = std::string(source) + ": " + what;
  return result;
}

void ReadBolts(const TableReader& top, const toml::table& table, Lip& lip) {
  const toml::node* node = table.get("bolt_x_cm");
  if (node == nullptr) Refuse("bolt_x_cm", "missing");
  if (const toml::table* spaced = node->as_table()) {
    const TableReader reader(*spaced, "bolt_x_cm.");
    reader.RefuseOthers({"first", "pitch"}, "");
    lip.evenlySpaced = true;
    lip.firstCm = reader.Number("first");
    lip.pitchCm = reader.Number("pitch");
    if (lip.firstCm < 0.0) Refuse(reader.Name("first"), "must not be negative (the inlet end is at 0)");
    if (!(lip.pitchCm > 0.0)) Refuse(reader.Name("pitch"), "must be positive");
    return;
  }
  const toml::array* list = node->as_array();
  if (list == nullptr) Refuse(top.Name("bolt_x_cm"), "must be a list of positions or { first = ..., pitch = ... }");
  for (const toml::node& element : *list) {
    const std::optional<double> x = element.value<double>();
    if (!x || !std::isfinite(*x)) Refuse("bolt_x_cm", "must hold finite numbers only");
    if (*x < 0.0) Refuse("bolt_x_cm", "must not be negative (the inlet end is at 0)");
    if (!lip.boltXCm.empty() && !(*x > lip.boltXCm.back())) Refuse("bolt_x_cm", "must rise from bolt to bolt");
    lip.boltXCm.push_back(*x);
  }
  if (lip.boltXCm.empty()) Refuse("bolt_x_cm", "no bolts");
  if (lip.boltXCm.size() > kMaxBolts) Refuse("bolt_x_cm", "more than 1000 bolts");
}

void ReadTravel(const TableReader& top, Lip& lip) {
  const toml::table* travel = top.OptionalTable("travel_um");
  if (travel == nullptr) Refuse("travel_um", "missing");
  const TableReader reader(*travel, "travel_um.");
  reader.RefuseOthers({"min", "max"}, "");
  lip.travelMinUm = reader.Number("min");
  lip.travelMaxUm = reader.Number("max");
  if (lip.travelMinUm > lip.travelMaxUm) Refuse("travel_um", "min lies above max");
  if (lip.travelMinUm > 0.0 || lip.travelMaxUm < 0.0) Refuse("travel_um", "must hold 0 (the bolts' settings)");
}

void ReadBumpTest(const std::string& path, Lip& lip) {
  const std::string text = NamedFileText(path, kMaxPointFileBytes, "a bump test's table");
  const PointColumnsResult read = ParsePointColumns(text, path, {"offset_cm", "response"});
  if (!read.ok()) throw FileRefusal{path, read.message.substr(path.size() + 2)};
  lip.tableOffsetCm = read.points->first;
  lip.tableResponse = read.points->second;
  if (std::string problem = CheckBumpTest(lip.tableOffsetCm, lip.tableResponse); !problem.empty()) {
    throw FileRefusal{path, problem};
  }
}

void ReadInfluence(const TableReader& top, Lip& lip, const std::string& folder) {
  const std::string kind = top.Text("influence");
  if (kind == "beam") {
    if (top.Has("influence_csv")) Refuse("influence_csv", "not a key of the beam influence");
    lip.influence = LipInfluence::Beam;
    lip.lengthCm = top.Number("influence_length_cm");
    if (!(lip.lengthCm > 0.0)) Refuse("influence_length_cm", "must be positive");
    return;
  }
  if (kind != "table") Refuse("influence", "must be beam or table, not \"" + kind + "\"");
  if (top.Has("influence_length_cm")) Refuse("influence_length_cm", "not a key of the table influence");
  lip.influence = LipInfluence::Table;
  const std::string name = top.Text("influence_csv");
  if (name.empty()) Refuse("influence_csv", "must name a CSV file");
  ReadBumpTest(JoinedPath(folder, name), lip);
}

Lip ReadLip(const toml::table& table, const std::string& folder) {
  const TableReader top(table, "");
  top.RefuseOthers({"name", "slot", "bolt_x_cm", "travel_um", "influence", "influence_length_cm", "influence_csv"}, "");
  Lip lip;
  if (top.Has("name")) lip.name = top.Text("name");
  if (top.Has("slot")) {
    const double slot = top.Number("slot");
    if (slot != 1.0 && slot != 2.0) Refuse("slot", "must be 1 or 2");
    lip.slot = static_cast<int>(slot);
  }
  ReadBolts(top, table, lip);
  ReadTravel(top, lip);
  ReadInfluence(top, lip, folder);
  return lip;
}

}  // namespace

std::string CheckBumpTest(const std::vector<double>& offsetCm, const std::vector<double>& response) {
  bool zero = false;
  for (std::size_t p = 0; p < offsetCm.size(); ++p) {
    if (p > 0 && !(offsetCm[p] > offsetCm[p - 1])) return "offset_cm must rise from point to point";
    if (offsetCm[p] == 0.0) {
      zero = true;
      if (response[p] != 1.0) return "the response at offset 0 must be 1";
    }
  }
  if (!zero) return "no point at offset 0 (where the response is 1)";
  return {};
}

LipResult ParseLip(std::string_view text, std::string_view source, const std::string& folder) {
  LipResult result;
  result.message = ParseTomlText(text, source, "a lip file", [&](const toml::table& table) {
    Lip lip = ReadLip(table, folder);
    lip.fileName = std::string(source);
    result.lip = std::move(lip);
  });
  return result;
}

LipResult ReadLipFile(const std::string& path) {
  std::string problem;
  const std::optional<std::string> text = ReadBoundedFile(path, kMaxLipFileBytes, "a lip file", problem);
  if (!text) return Refused(path, problem);
  return ParseLip(*text, path, std::filesystem::path(path).parent_path().string());
}

ThicknessScanResult ParseThicknessScan(std::string_view text, std::string_view source) {
  ThicknessScanResult result;
  const PointColumnsResult read = ParsePointColumns(text, source, {"x_cm", "thickness_um"});
  if (!read.ok()) {
    result.message = read.message;
    return result;
  }
  const PointColumns& points = *read.points;
  const auto refused = [&](const std::string& why) {
    result.message = std::string(source) + ": " + why;
    return result;
  };
  if (points.first.size() < 3) {
    return refused(std::to_string(points.first.size()) + " points, a scan needs at least 3");
  }
  for (std::size_t p = 0; p < points.first.size(); ++p) {
    if (p > 0 && !(points.first[p] > points.first[p - 1])) {
      return refused("line " + std::to_string(points.lines[p]) + ": x_cm must rise from point to point");
    }
    if (!(points.second[p] > 0.0)) {
      return refused("line " + std::to_string(points.lines[p]) + ": thickness_um must be positive");
    }
    if (!(points.second[p] < kMaxThicknessUm)) {
      return refused("line " + std::to_string(points.lines[p]) + ": thickness_um must be below 1e6 (a metre)");
    }
  }
  result.scan = ThicknessScan{points.first, points.second, points.lines};
  return result;
}

ThicknessScanResult ReadThicknessScan(const std::string& path) {
  std::string problem;
  const std::optional<std::string> text = ReadBoundedFile(path, kMaxPointFileBytes, "a thickness scan", problem);
  if (!text) {
    ThicknessScanResult result;
    result.message = path + ": " + problem;
    return result;
  }
  return ParseThicknessScan(*text, path);
}

}  // namespace tarnivel
