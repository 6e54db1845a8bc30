#include "report/DieBodyFile.h"
#include "report/BoundedFile.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <utility>

#include "report/CsvLines.h"
#include "report/TomlReading.h"
#include "solver/NumberText.h"

namespace tarnivel {

using namespace toml_reading;  // NOLINT: the readers' shared parts

namespace {

// A die-body file is a few hundred bytes, its matrix CSV about half a
// megabyte; anything much longer is not one.
constexpr std::size_t kMaxDieBodyFileBytes = std::size_t{1024} * 1024;
constexpr std::size_t kMaxMatrixFileBytes = std::size_t{16} * 1024 * 1024;

constexpr const char* kSlotNames[2] = {"slot1", "slot2"};

std::string GapKey(int k) { return std::string(kSlotNames[k]) + "_gap"; }
std::string ComplianceKey(int k, int m) {
  return std::string(kSlotNames[k]) + "_per_P" + std::to_string(m + 1) + "_um_per_MPa";
}
std::string MatrixKey(int k) { return std::string(kSlotNames[k]) + "_matrix"; }

DieBodyResult Refused(std::string_view source, const std::string& what) {
  DieBodyResult result;
  result.message = std::string(source) + ": " + what;
  return result;
}

std::string NumberInMessage(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

// A finite number of an array.
double ArrayNumber(const toml::node& node, const std::string& key) {
  double value = 0;
  if (node.is_floating_point()) {
    value = node.as_floating_point()->get();
  } else if (node.is_integer()) {
    value = static_cast<double>(node.as_integer()->get());
  } else {
    Refuse(key, "must hold numbers only");
  }
  if (!std::isfinite(value)) Refuse(key, "must hold finite numbers only");
  return value;
}

std::vector<double> NumberArray(const toml::table& table, std::string_view key, const std::string& name) {
  const toml::node* node = table.get(key);
  if (node == nullptr) Refuse(name, "missing");
  const toml::array* array = node->as_array();
  if (array == nullptr) Refuse(name, "must be an array of numbers, [0.0, 33.0, 66.0]");
  std::vector<double> values;
  for (const toml::node& element : *array) values.push_back(ArrayNumber(element, name));
  return values;
}

// A value across the width: a number, or { x_cm = [...], VALUE = [...] }.
// `positive`: a gap (above 0); else a compliance (not below 0).
WidthProfile ReadProfile(const TableReader& reader, const toml::table& table, std::string_view key,
                         std::string_view valueKey, bool positive) {
  const std::string name = reader.Name(key);
  const std::string_view rule = positive ? "must be positive" : "must not be negative";
  const toml::node* node = table.get(key);
  const auto valueOk = [&](double v) { return positive ? v > 0.0 : v >= 0.0; };
  if (node->is_table()) {
    const toml::table& points = *node->as_table();
    const TableReader inner(points, name + ".");
    inner.RefuseOthers({"x_cm", valueKey}, "");
    WidthProfile profile;
    profile.x = NumberArray(points, "x_cm", inner.Name("x_cm"));
    profile.value = NumberArray(points, valueKey, inner.Name(valueKey));
    if (profile.x.size() != profile.value.size()) {
      Refuse(name, "x_cm and " + std::string(valueKey) + " differ in length (" + std::to_string(profile.x.size()) +
                       " and " + std::to_string(profile.value.size()) + ")");
    }
    if (profile.x.empty()) Refuse(name, "needs at least one point");
    for (std::size_t p = 0; p < profile.x.size(); ++p) {
      if (profile.x[p] < 0.0) Refuse(inner.Name("x_cm"), "must not be negative (the inlet end is at 0)");
      if (p > 0 && !(profile.x[p] > profile.x[p - 1])) Refuse(inner.Name("x_cm"), "must rise from point to point");
      if (!valueOk(profile.value[p])) Refuse(inner.Name(valueKey), std::string(rule));
    }
    return profile;
  }
  const double value = reader.Number(key);
  if (!valueOk(value)) Refuse(name, std::string(rule));
  return WidthProfile::Constant(value);
}

WidthProfile InCmPerPa(WidthProfile umPerMPa) {
  for (double& v : umPerMPa.value) v = v * kCmPerPaPerUmPerMPa;
  return umPerMPa;
}

void ReadMachined(const toml::table& table, DieBody& body) {
  const TableReader reader(table, "machined.");
  reader.RefuseOthers({"slot1_gap", "slot2_gap"}, "");
  for (int k = 0; k < 2; ++k) {
    if (reader.Has(GapKey(k))) body.machined[k] = ReadProfile(reader, table, GapKey(k), "gap_cm", true);
  }
}

// One line of a matrix, `where` ("line 7"): its numbers (um/MPa) onto
// `matrix` in cm/Pa.  A quote is no part of a number here, so the line is
// split at every comma.
void ReadMatrixRow(std::string_view row, const std::string& path, const std::string& where,
                   std::vector<double>& matrix) {
  int count = 0;
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = row.find(',', from);
    const std::string_view field =
        TrimmedField(row.substr(from, comma == std::string_view::npos ? row.size() - from : comma - from));
    ++count;
    const std::optional<double> value = TryTextToFloat(field, '.');
    if (!value || !std::isfinite(*value)) {
      throw FileRefusal{
          path, where + ", number " + std::to_string(count) + ": '" + std::string(field) + "' is not a finite number"};
    }
    if (*value < 0.0) throw FileRefusal{path, where + ", number " + std::to_string(count) + ": must not be negative"};
    if (count <= kMatrixColumns) matrix.push_back(*value * kCmPerPaPerUmPerMPa);
    if (comma == std::string_view::npos) break;
    from = comma + 1;
  }
  if (count != kMatrixColumns) throw FileRefusal{path, where + ": " + std::to_string(count) + " numbers, not 202"};
}

// A compliance matrix: 101 lines of 202 comma-separated numbers (um/MPa),
// into cm/Pa.  Blank lines are skipped wherever they are.
std::vector<double> ReadMatrix(const std::string& path) {
  const std::string text = NamedFileText(path, kMaxMatrixFileBytes, "a compliance matrix");
  std::vector<double> matrix;
  matrix.reserve(static_cast<std::size_t>(kStations) * kMatrixColumns);
  int rows = 0;
  CsvLines lines(text);
  for (std::string_view row; lines.Next(row);) {
    if (BlankLine(row)) continue;
    const std::string where = "line " + std::to_string(lines.number());
    if (rows == kStations) throw FileRefusal{path, where + ": more than 101 rows"};
    ++rows;
    ReadMatrixRow(row, path, where, matrix);
  }
  if (rows != kStations) throw FileRefusal{path, std::to_string(rows) + " rows, not 101 (stations 1-101)"};
  return matrix;
}

void ReadDeflection(const toml::table& table, DieBody& body, const std::string& folder) {
  const TableReader reader(table, "deflection.");
  const std::string model = reader.Text("model");
  std::vector<std::string_view> localKeys{"model"};
  std::vector<std::string> names;
  for (int k = 0; k < 2; ++k) {
    for (int m = 0; m < 2; ++m) names.push_back(ComplianceKey(k, m));
  }
  for (const std::string& n : names) localKeys.push_back(n);
  const std::string matrix1 = MatrixKey(0);
  const std::string matrix2 = MatrixKey(1);
  const std::vector<std::string_view> matrixKeys{"model", matrix1, matrix2};
  std::vector<std::string_view> every = localKeys;
  every.push_back(matrix1);
  every.push_back(matrix2);
  reader.RefuseOthers(every, "");
  if (model == "local") {
    reader.RefuseOthers(localKeys, "the local model");
    body.model = DeflectionModel::Local;
    for (int k = 0; k < 2; ++k) {
      for (int m = 0; m < 2; ++m) {
        if (!reader.Has(ComplianceKey(k, m))) continue;
        body.compliance[k][m] = InCmPerPa(ReadProfile(reader, table, ComplianceKey(k, m), "um_per_MPa", false));
      }
    }
    return;
  }
  if (model != "matrix") Refuse(reader.Name("model"), "must be local or matrix, not \"" + model + "\"");
  reader.RefuseOthers(matrixKeys, "the matrix model");
  body.model = DeflectionModel::Matrix;
  for (int k = 0; k < 2; ++k) {
    if (!reader.Has(MatrixKey(k))) continue;
    const std::string name = reader.Text(MatrixKey(k));
    if (name.empty()) Refuse(reader.Name(MatrixKey(k)), "must name a CSV file");
    body.matrixFile[k] = JoinedPath(folder, name);
    body.matrix[k] = ReadMatrix(body.matrixFile[k]);
  }
}

DieBody ReadBody(const toml::table& table, const std::string& folder) {
  const TableReader top(table, "");
  top.RefuseOthers({"name", "machined", "deflection"}, "");
  DieBody body;
  if (top.Has("name")) body.name = top.Text("name");
  if (const toml::table* machined = top.OptionalTable("machined")) ReadMachined(*machined, body);
  if (const toml::table* deflection = top.OptionalTable("deflection")) ReadDeflection(*deflection, body, folder);
  return body;
}

}  // namespace

DieBodyResult ParseDieBody(std::string_view text, std::string_view source, const std::string& folder) {
  DieBodyResult result;
  result.message = ParseTomlText(text, source, "a die-body file", [&](const toml::table& table) {
    DieBody body = ReadBody(table, folder);
    body.fileName = std::string(source);
    result.body = std::move(body);
  });
  return result;
}

DieBodyResult ReadDieBodyFile(const std::string& path) {
  std::string problem;
  const std::optional<std::string> text = ReadBoundedFile(path, kMaxDieBodyFileBytes, "a die-body file", problem);
  if (!text) return Refused(path, problem);
  return ParseDieBody(*text, path, std::filesystem::path(path).parent_path().string());
}

std::string CheckDieBodyWidth(const DieBody& body, double W) {
  const auto beyond = [&](const WidthProfile& p, const std::string& key) -> std::string {
    for (double x : p.x) {
      if (x > W) {
        return body.fileName + ": " +
               KeyProblem(key + ".x_cm", "point " + NumberInMessage(x) +
                                             " lies beyond the die width W = " + NumberInMessage(W) + " cm");
      }
    }
    return {};
  };
  for (int k = 0; k < 2; ++k) {
    if (body.machined[k]) {
      if (std::string p = beyond(*body.machined[k], "machined." + GapKey(k)); !p.empty()) return p;
    }
    for (int m = 0; m < 2; ++m) {
      if (std::string p = beyond(body.compliance[k][m], "deflection." + ComplianceKey(k, m)); !p.empty()) return p;
    }
  }
  return {};
}

}  // namespace tarnivel

namespace tarnivel {

namespace {

std::string Shortest(double value) {
  char text[32];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  return std::string(text, ec == std::errc() ? end : text);
}

// A compliance (cm/Pa) in um/MPa: the shortest text that the reader, which
// multiplies the file's number by kCmPerPaPerUmPerMPa, takes back to this very
// double.  The shortest text of the quotient alone would not always do (2.7
// um/MPa is read as 2.7e-10 cm/Pa, whose quotient prints as
// 2.7000000000000006, and about one value in nine reads back a rounding
// away), so the digits grow until the product is the value again; the
// quotient's neighbours are tried too, for a value no text of the quotient
// itself reaches.
std::string ComplianceText(double cmPerPa) {
  const double umPerMPa = cmPerPa / kCmPerPaPerUmPerMPa;
  const double candidates[] = {umPerMPa, std::nextafter(umPerMPa, -HUGE_VAL), std::nextafter(umPerMPa, HUGE_VAL)};
  for (int digits = 1; digits <= 17; ++digits) {
    for (const double candidate : candidates) {
      char text[40];
      const auto written = std::to_chars(text, text + sizeof text, candidate, std::chars_format::general, digits);
      double back = 0;
      const auto read = std::from_chars(text, written.ptr, back);
      if (written.ec == std::errc() && read.ec == std::errc() && back * kCmPerPaPerUmPerMPa == cmPerPa) {
        return std::string(text, written.ptr);
      }
    }
  }
  return Shortest(umPerMPa);
}

template <typename Format>
std::string ArrayText(const std::vector<double>& values, Format format) {
  std::string text = "[";
  for (std::size_t p = 0; p < values.size(); ++p) text += (p ? ", " : "") + format(values[p]);
  return text + "]";
}

// A number, or { x_cm = [...], KEY = [...] }, each value as `format` writes it.
template <typename Format>
std::string ProfileText(const WidthProfile& profile, std::string_view valueKey, Format format) {
  if (profile.x.size() == 1 && profile.x.front() == 0.0) return format(profile.value.front());
  return "{ x_cm = " + ArrayText(profile.x, Shortest) + ", " + std::string(valueKey) + " = " +
         ArrayText(profile.value, format) + " }";
}

std::string QuotedText(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

std::string MatrixText(const std::vector<double>& matrix) {
  std::string text;
  for (int i = 0; i < kStations; ++i) {
    for (int c = 0; c < kMatrixColumns; ++c) {
      text += (c ? "," : "") + ComplianceText(matrix[static_cast<std::size_t>(i) * kMatrixColumns + c]);
    }
    text += "\n";
  }
  return text;
}

// `text` into `path` through a temporary file beside it.
std::string WriteWhole(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return path + ": cannot be written";
    out << text;
    out.close();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return path + ": cannot be written";
    }
  }
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
  if (ec) {
    std::filesystem::remove(temporary, ec);
    return path + ": cannot be written";
  }
  return {};
}

}  // namespace

std::string DieBodyFileText(const DieBody& body, const std::array<std::string, 2>& matrixFiles) {
  std::string text;
  if (!body.name.empty()) text += "name = " + QuotedText(body.name) + "\n";
  if (body.machined[0] || body.machined[1]) {
    text += "[machined]\n";
    for (int k = 0; k < 2; ++k) {
      if (body.machined[k]) text += GapKey(k) + " = " + ProfileText(*body.machined[k], "gap_cm", Shortest) + "\n";
    }
  }
  if (body.model == DeflectionModel::Local) {
    text += "[deflection]\nmodel = \"local\"\n";
    for (int k = 0; k < 2; ++k) {
      for (int m = 0; m < 2; ++m) {
        text += ComplianceKey(k, m) + " = " + ProfileText(body.compliance[k][m], "um_per_MPa", ComplianceText) + "\n";
      }
    }
  } else if (body.model == DeflectionModel::Matrix) {
    text += "[deflection]\nmodel = \"matrix\"\n";
    for (int k = 0; k < 2; ++k) {
      if (!body.matrix[k].empty()) text += MatrixKey(k) + " = " + QuotedText(matrixFiles[k]) + "\n";
    }
  }
  return text;
}

std::string WriteDieBodyFile(const DieBody& body, const std::string& path) {
  std::array<std::string, 2> names;
  const std::filesystem::path target(path);
  std::string stem = target.filename().string();
  if (stem.size() > 5 && stem.compare(stem.size() - 5, 5, ".toml") == 0) stem.resize(stem.size() - 5);
  if (body.model == DeflectionModel::Matrix) {
    for (int k = 0; k < 2; ++k) {
      if (body.matrix[k].empty()) continue;
      names[k] = stem + "-" + kSlotNames[k] + "-matrix.csv";
      const std::string matrixPath = (target.parent_path() / names[k]).string();
      if (std::string problem = WriteWhole(matrixPath, MatrixText(body.matrix[k])); !problem.empty()) return problem;
    }
  }
  return WriteWhole(path, DieBodyFileText(body, names));
}

std::string DieBodyText(const DieBody& body) {
  std::array<std::string, 2> matrixFiles;
  for (int k = 0; k < 2; ++k) {
    if (!body.matrix[k].empty()) matrixFiles[k] = std::filesystem::absolute(body.matrixFile[k]).string();
  }
  return DieBodyFileText(body, matrixFiles);
}

}  // namespace tarnivel
