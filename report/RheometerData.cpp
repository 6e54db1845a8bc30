#include "report/RheometerData.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>

#include "report/CsvLines.h"
#include "solver/MeltLaw.h"

namespace tarnivel {

namespace {

// A table of a few thousand points is a few hundred kilobytes.
constexpr std::size_t kMaxDataBytes = std::size_t{64} * 1024 * 1024;

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The whole text as a number in the C locale: nothing when it is none, an
// out-of-range error when it is one no double holds.
std::optional<double> Number(std::string_view text, bool& outOfRange) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  outOfRange = ec == std::errc::result_out_of_range && end == text.data() + text.size();
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// A text shown inside a message: quoted, its control bytes written out, cut when long.
std::string Shown(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size() && i < 40; ++i) {
    const auto u = static_cast<unsigned char>(text[i]);
    if (u < 0x20 || u == 0x7f) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += text[i];
    }
  }
  if (text.size() > 40) out += "...";
  return out + "\"";
}

enum Column { kShearRate, kViscosity, kTemperature, kColumnCount };
constexpr std::array<std::string_view, kColumnCount> kColumnNames{kShearRateColumn, kViscosityColumn,
                                                                  kTemperatureColumn};

// The column of each field of the header; an error text when it names no column.
std::string ReadHeader(const std::vector<std::string>& fields, std::vector<int>& columns) {
  for (const std::string& field : fields) {
    const std::string_view name = Trimmed(field);
    const auto known = std::find(kColumnNames.begin(), kColumnNames.end(), name);
    if (known == kColumnNames.end()) {
      return "column " + Shown(name) + " is none of shear_rate_1_s, viscosity_Pa_s, temperature_C";
    }
    const int column = static_cast<int>(known - kColumnNames.begin());
    if (std::find(columns.begin(), columns.end(), column) != columns.end()) {
      return "column " + std::string(name) + " is named twice";
    }
    columns.push_back(column);
  }
  for (const Column needed : {kShearRate, kViscosity}) {
    if (std::find(columns.begin(), columns.end(), needed) == columns.end()) {
      return "no column " + std::string(kColumnNames[needed]);
    }
  }
  return {};
}

// The reason a value is refused, or nothing.
std::optional<std::string> ValueProblem(int column, std::string_view text, double& value) {
  bool outOfRange = false;
  const std::optional<double> number = Number(text, outOfRange);
  if (outOfRange) return Shown(text) + " is out of the range of numbers";
  if (!number) return Shown(text) + " is not a number";
  if (!std::isfinite(*number)) return Shown(text) + " is not a finite number";
  value = *number;
  if (column == kTemperature) {
    if (!(value > -kCelsiusZeroInKelvin)) return Shown(text) + " is not above absolute zero (-273.15)";
  } else if (!(value > 0)) {
    return Shown(text) + " is not positive";
  }
  return std::nullopt;
}

}  // namespace

RheometerData ParseRheometerData(std::string_view content, const std::string& source) {
  RheometerData data;
  std::vector<int> columns;
  std::vector<std::string> fields;
  bool header = true;
  CsvLines lines(content);
  for (std::string_view line; lines.Next(line);) {
    const std::size_t lineNumber = lines.number();
    if (Trimmed(line).empty() || Trimmed(line).front() == '#') continue;
    const std::string where = source + ": line " + std::to_string(lineNumber) + ": ";
    if (!SplitCsvLine(line, fields)) {
      data.error = where + "a quote is not closed";
      return data;
    }
    if (header) {
      header = false;
      if (std::string error = ReadHeader(fields, columns); !error.empty()) {
        data.error = where + error;
        return data;
      }
      data.hasTemperature = std::find(columns.begin(), columns.end(), kTemperature) != columns.end();
      continue;
    }
    if (fields.size() != columns.size()) {
      data.error = where + std::to_string(fields.size()) + " values for " + std::to_string(columns.size()) + " columns";
      return data;
    }
    RheometerPoint point;
    for (std::size_t k = 0; k < fields.size(); ++k) {
      double value = 0;
      if (const auto problem = ValueProblem(columns[k], Trimmed(fields[k]), value)) {
        data.error = source + ": line " + std::to_string(lineNumber) + ", column " +
                     std::string(kColumnNames[columns[k]]) + ": " + *problem;
        return data;
      }
      double* const slot[kColumnCount] = {&point.shearRate, &point.viscosity, &point.temperatureC};
      *slot[columns[k]] = value;
    }
    data.points.push_back(point);
  }
  if (header) {
    data.error = source +
                 ": no header line; the first line names the columns shear_rate_1_s, viscosity_Pa_s and "
                 "optionally temperature_C";
  } else if (data.points.empty()) {
    data.error = source + ": no data below the header line";
  }
  return data;
}

RheometerData ReadRheometerData(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  RheometerData data;
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    data.error = path + ": is a folder, not a file";
    return data;
  }
  if (!in) {
    data.error = path + ": cannot be opened";
    return data;
  }
  std::string text;
  char buffer[65536];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxDataBytes) {
      data.error = path + ": longer than 64 MiB, not a table of rheometer data";
      return data;
    }
  }
  if (in.bad()) {
    data.error = path + ": cannot be read";
    return data;
  }
  return ParseRheometerData(text, path);
}

std::vector<double> DataTemperatures(const RheometerData& data) {
  std::vector<double> temperatures;
  for (const RheometerPoint& p : data.points) temperatures.push_back(p.temperatureC);
  std::sort(temperatures.begin(), temperatures.end());
  temperatures.erase(std::unique(temperatures.begin(), temperatures.end()), temperatures.end());
  return temperatures;
}

}  // namespace tarnivel
