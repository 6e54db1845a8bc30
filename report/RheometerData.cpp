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

enum Column { kShearRate, kViscosity, kTemperature, kColumnCount, kIgnored = -1 };
constexpr std::array<std::string_view, kColumnCount> kColumnNames{kRheometerShearRateColumn, kRheometerViscosityColumn,
                                                                  kRheometerTemperatureColumn};

// A field of the header: the column it is read as, and its name in messages
// (the known name, or the file's own in quotes when the reading renames it).
struct HeaderField {
  int column = kIgnored;
  std::string name;
};

// The column of each field of the header; an error text when it names no
// column, or when a column the reading renames or ignores is not there.
std::string ReadHeader(const std::vector<std::string>& fields, const RheometerReading& reading,
                       std::vector<HeaderField>& header) {
  std::vector<int> columns;
  for (const std::string& field : fields) {
    const std::string_view name = TrimmedField(field);
    HeaderField read{kIgnored, std::string(name)};
    if (std::find(reading.ignored.begin(), reading.ignored.end(), name) != reading.ignored.end()) {
      header.push_back(read);
      continue;
    }
    std::string_view known = name;
    for (const auto& [from, to] : reading.renamed) {
      if (from == name) {
        known = to;
        read.name = Shown(name);
      }
    }
    const auto found = std::find(kColumnNames.begin(), kColumnNames.end(), known);
    if (found == kColumnNames.end()) {
      return "column " + Shown(name) + " is none of shear_rate_1_s, viscosity_Pa_s, temperature_C";
    }
    read.column = static_cast<int>(found - kColumnNames.begin());
    if (std::find(columns.begin(), columns.end(), read.column) != columns.end()) {
      return "column " + std::string(known) + " is named twice";
    }
    columns.push_back(read.column);
    header.push_back(read);
  }
  auto inHeader = [&](std::string_view name) {
    return std::any_of(fields.begin(), fields.end(), [&](const std::string& f) { return TrimmedField(f) == name; });
  };
  for (const auto& [from, to] : reading.renamed) {
    if (!inHeader(from)) return "no column " + Shown(from) + " to read as " + to;
  }
  for (const std::string& name : reading.ignored) {
    if (!inHeader(name)) return "no column " + Shown(name) + " to ignore";
  }
  for (const Column needed : {kShearRate, kViscosity}) {
    if (std::find(columns.begin(), columns.end(), needed) == columns.end()) {
      return "no column " + std::string(kColumnNames[needed]);
    }
  }
  return {};
}

// Whether a semicolon outside quotes separates the fields of the header.
bool SemicolonSeparated(std::string_view header) {
  bool quoted = false;
  for (const char c : header) {
    if (c == '"') quoted = !quoted;
    if (c == ';' && !quoted) return true;
  }
  return false;
}

// The reason a value is refused, or nothing; `value` in Pa.s or deg C.
std::optional<std::string> ValueProblem(int column, std::string_view text, const RheometerReading& reading,
                                        bool decimalComma, double& value) {
  std::string decimalPoint;
  std::string_view number = text;
  if (decimalComma && std::count(text.begin(), text.end(), ',') == 1 && text.find('.') == std::string_view::npos) {
    decimalPoint = std::string(text);
    decimalPoint[decimalPoint.find(',')] = '.';
    number = decimalPoint;
  }
  bool outOfRange = false;
  const std::optional<double> read = Number(number, outOfRange);
  if (outOfRange) return Shown(text) + " is out of the range of numbers";
  if (!read) return Shown(text) + " is not a number";
  if (!std::isfinite(*read)) return Shown(text) + " is not a finite number";
  value = *read;
  if (column == kTemperature) {
    if (reading.temperatureUnit == TemperatureUnit::Kelvin) {
      if (!(value > 0)) return Shown(text) + " is not above absolute zero (0 K)";
      value = value - kCelsiusZeroInKelvin;
    }
    if (!(value > -kCelsiusZeroInKelvin)) return Shown(text) + " is not above absolute zero (-273.15)";
    return std::nullopt;
  }
  if (column == kViscosity) value = value * PascalSecondsPer(reading.viscosityUnit);
  if (!(value > 0)) return Shown(text) + " is not positive";
  return std::nullopt;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

RheometerData ParseRheometerData(std::string_view content, const std::string& source, const RheometerReading& reading) {
  RheometerData data;
  if (content.starts_with(kByteOrderMark)) content.remove_prefix(kByteOrderMark.size());
  std::vector<HeaderField> header;
  std::vector<std::string> fields;
  bool inHeader = true;
  bool unitsRow = reading.unitsRow;
  char separator = ',';
  CsvLines lines(content);
  for (std::string_view line; lines.Next(line);) {
    const std::size_t lineNumber = lines.number();
    if (TrimmedField(line).empty() || TrimmedField(line).front() == '#') continue;
    const std::string where = source + ": line " + std::to_string(lineNumber) + ": ";
    if (inHeader) {
      data.semicolons = SemicolonSeparated(line);
      separator = data.semicolons ? ';' : ',';
    }
    if (!SplitCsvLine(line, fields, separator)) {
      data.error = where + "a quote is not closed";
      return data;
    }
    if (inHeader) {
      inHeader = false;
      if (std::string error = ReadHeader(fields, reading, header); !error.empty()) {
        data.error = where + error;
        return data;
      }
      data.hasTemperature =
          std::any_of(header.begin(), header.end(), [](const HeaderField& f) { return f.column == kTemperature; });
      continue;
    }
    if (unitsRow) {
      unitsRow = false;
      continue;
    }
    if (fields.size() != header.size()) {
      data.error = where + std::to_string(fields.size()) + " values for " + std::to_string(header.size()) + " columns";
      return data;
    }
    RheometerPoint point;
    for (std::size_t k = 0; k < fields.size(); ++k) {
      if (header[k].column == kIgnored) continue;
      const std::string_view text = TrimmedField(fields[k]);
      double value = 0;
      if (const auto problem = ValueProblem(header[k].column, text, reading, data.semicolons, value)) {
        data.error = source + ": line " + std::to_string(lineNumber) + ", column " + header[k].name + ": " + *problem;
        return data;
      }
      if (data.semicolons && text.find(',') != std::string_view::npos) data.decimalCommas = true;
      double* const slot[kColumnCount] = {&point.shearRate, &point.viscosity, &point.temperatureC};
      *slot[header[k].column] = value;
    }
    data.points.push_back(point);
  }
  if (inHeader) {
    data.error = source +
                 ": no header line; the first line names the columns shear_rate_1_s, viscosity_Pa_s and "
                 "optionally temperature_C";
  } else if (data.points.empty()) {
    data.error = source + ": no data below the header line";
  }
  return data;
}

RheometerData ReadRheometerData(const std::string& path, const RheometerReading& reading) {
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
  return ParseRheometerData(text, path, reading);
}

std::optional<ViscosityUnit> ParseViscosityUnit(std::string_view name) {
  if (name == "Pa.s") return ViscosityUnit::PascalSecond;
  if (name == "mPa.s") return ViscosityUnit::MilliPascalSecond;
  if (name == "P") return ViscosityUnit::Poise;
  if (name == "cP") return ViscosityUnit::Centipoise;
  return std::nullopt;
}

std::optional<TemperatureUnit> ParseTemperatureUnit(std::string_view name) {
  if (name == "C") return TemperatureUnit::Celsius;
  if (name == "K") return TemperatureUnit::Kelvin;
  return std::nullopt;
}

double PascalSecondsPer(ViscosityUnit unit) {
  switch (unit) {
    case ViscosityUnit::PascalSecond:
      return 1;
    case ViscosityUnit::MilliPascalSecond:
    case ViscosityUnit::Centipoise:
      return 1e-3;
    case ViscosityUnit::Poise:
      return 0.1;
  }
  return 1;
}

std::vector<double> DataTemperatures(const RheometerData& data) {
  std::vector<double> temperatures;
  for (const RheometerPoint& p : data.points) temperatures.push_back(p.temperatureC);
  std::sort(temperatures.begin(), temperatures.end());
  temperatures.erase(std::unique(temperatures.begin(), temperatures.end()), temperatures.end());
  return temperatures;
}

}  // namespace tarnivel
