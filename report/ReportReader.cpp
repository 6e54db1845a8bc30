#include "report/ReportReader.h"

#include <iconv.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <utility>

#include "report/MaterialFile.h"
#include "report/Report.h"
#include "solver/NumberText.h"

namespace tarnivel {

namespace {

// Line numbers of the report, counted from 1 as an editor shows them.
constexpr int kResult1Line = 25;  // "[RESULT-1]", then the header, the units and rows 1 to 100
constexpr int kResult2Line = kResult1Line + 3 + kIntervals + 2;  // after the note and an empty line
constexpr int kEntrancePressureLine = kReportLines - 1;
constexpr int kUniformityLine = kReportLines;

// A line that does not hold what the report has there; the message names it.
class LineMismatch : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  LineMismatch(int line, const std::string& what)
      : std::runtime_error("line " + std::to_string(line) + ": " + what), line_(line), reason_(what) {}

  // The same mismatch `by` lines further down the file (past a material's record).
  LineMismatch Shifted(int by) const { return line_ > 0 ? LineMismatch(line_ + by, reason_) : *this; }

 private:
  int line_ = 0;
  std::string reason_;
};

LineMismatch LineCountMismatch(std::size_t count) {
  return LineMismatch(std::to_string(count) + " lines; a report has " + std::to_string(kReportLines));
}

std::vector<std::string_view> SplitLines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
  return lines;
}

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t start = line.find_first_not_of(' ');
  while (start != std::string_view::npos) {
    const std::size_t end = line.find(' ', start);
    words.push_back(line.substr(start, end - start));
    start = end == std::string_view::npos ? end : line.find_first_not_of(' ', end);
  }
  return words;
}

// A number as the writer prints it, with either decimal mark; the writer's
// texts for values that are not finite read back as such.
double Number(std::string_view text, int line) {
  if (text == "NAN") return std::numeric_limits<double>::quiet_NaN();
  if (text == "INF") return std::numeric_limits<double>::infinity();
  if (text == "-INF") return -std::numeric_limits<double>::infinity();
  try {
    return TextToFloat(text, ',');
  } catch (const ConversionError&) {
    throw LineMismatch(line, "\"" + std::string(text) + "\" is not a number");
  }
}

void Expect(bool condition, int line, const std::string& what) {
  if (!condition) throw LineMismatch(line, what);
}

// "label  =  value": the text after the last "=".
std::string_view ValueAfterEquals(std::string_view text, int line) {
  const std::size_t equals = text.rfind('=');
  Expect(equals != std::string_view::npos, line, "no \"=\"");
  const std::vector<std::string_view> words = Words(text.substr(equals + 1));
  Expect(words.size() == 1, line, "no single value after \"=\"");
  return words.front();
}

constexpr std::size_t kInputLabelBytes = 61;

void ParseInputSection(const std::vector<std::string_view>& lines, ReportContents& contents) {
  Expect(lines[0].empty(), 1, "not empty");
  Expect(lines[1] == "[INPUT DATA]", 2, "no [INPUT DATA]");
  for (int k = 0; k < kParameterCount; ++k) {
    const int line = 3 + k;
    // A material's note after the value ("  (replaced by ...)"), past the label.
    std::string_view text = lines[line - 1];
    if (const std::size_t note = text.find("  (", kInputLabelBytes); note != std::string_view::npos) {
      text = text.substr(0, note);
    }
    contents.inputs[k] = Number(ValueAfterEquals(text, line), line);
  }
}

// A zone table from its "[RESULT-n]" line on: the header names its columns,
// then the units, then rows 1 to 100, each its number and one value a column.
void ParseZone(const std::vector<std::string_view>& lines, int titleLine, int zone,
               std::array<ReportColumn, kResultColumns.size()>& columns) {
  const std::string title = "[RESULT-" + std::to_string(zone) + "]";
  std::vector<std::size_t> zoneColumns;
  for (std::size_t c = 0; c < kResultColumns.size(); ++c) {
    if (kResultColumns[c].zone == zone) zoneColumns.push_back(c);
  }
  Expect(lines[titleLine - 2].empty(), titleLine - 1, "not empty");
  Expect(lines[titleLine - 1] == title, titleLine, "no " + title);
  const std::vector<std::string_view> header = Words(lines[titleLine]);
  Expect(std::equal(header.begin(), header.end(), zoneColumns.begin(), zoneColumns.end(),
                    [](std::string_view word, std::size_t c) { return word == kResultColumns[c].name; }),
         titleLine + 1, "not the column names of " + title);
  for (int row = 1; row <= kIntervals; ++row) {
    const int line = titleLine + 2 + row;
    const std::vector<std::string_view> words = Words(lines[line - 1]);
    Expect(words.size() == zoneColumns.size() + 1 && words.front() == std::to_string(row), line,
           "not row " + std::to_string(row) + " of " + title);
    for (std::size_t k = 0; k < zoneColumns.size(); ++k) columns[zoneColumns[k]][row - 1] = Number(words[k + 1], line);
  }
}

// "   Entrance pressure (MPa)  =  0.133": the value and its text as printed.
double SummaryValue(std::string_view text, std::string_view label, int line, std::string& printed) {
  Expect(text.find(label) != std::string_view::npos, line, "no " + std::string(label));
  const std::string_view value = ValueAfterEquals(text, line);
  printed = std::string(value);
  return Number(value, line);
}

// The lines of DieBodyLines from line `first`: the file's name (the text
// before " (NAME)" when the body has a name), then the model, the two largest
// openings and the uniformity.  The line after them.
int ParseDieBodyLines(const std::vector<std::string_view>& lines, int first, ReportContents& c) {
  constexpr std::string_view kExpected[] = {"  deflection model = ", "  largest opening of slot 1 (um) = ",
                                            "  largest opening of slot 2 (um) = ", "  uniformity (-) = "};
  std::string_view named = lines[first - 1].substr(kDieBodyLine.size());
  if (named.ends_with(")")) {
    if (const std::size_t open = named.rfind(" ("); open != std::string_view::npos) named = named.substr(0, open);
  }
  if (named.empty()) throw LineMismatch(first, "the die body's line names no file");
  c.dieBodyFile = std::string(named);
  for (int k = 0; k < 4; ++k) {
    const int n = first + 1 + k;
    if (n > static_cast<int>(lines.size()) || lines[n - 1].substr(0, kExpected[k].size()) != kExpected[k]) {
      throw LineMismatch(n, "expected \"" + std::string(kExpected[k]) + "\" in the die body's lines");
    }
  }
  return first + 5;
}

// The lines of ThermalLines from line `first`: the thermal file's name (the
// text before " (NAME)" when the setup has a name), then the inlet
// temperature, the exit temperatures, the hottest cavity cell and the
// uniformity, kept as printed.  The line after them.
int ParseThermalLines(const std::vector<std::string_view>& lines, int first, ReportContents& c) {
  constexpr std::string_view kExpected[] = {
      "  inlet temperature (C) = ",          "  exit temperature, mean weighted by the exit flow (C) = ",
      "  exit temperature, lowest (C) = ",   "  exit temperature, highest (C) = ",
      "  largest cavity temperature (C) = ", "  uniformity (-) = "};
  std::string_view named = lines[first - 1].substr(kThermalLine.size());
  if (named.ends_with(")")) {
    if (const std::size_t open = named.rfind(" ("); open != std::string_view::npos) named = named.substr(0, open);
  }
  if (named.empty()) throw LineMismatch(first, "the thermal model's line names no file");
  c.thermalFile = std::string(named);
  c.thermalLines.clear();
  for (int k = 0; k < static_cast<int>(std::size(kExpected)); ++k) {
    const int n = first + 1 + k;
    if (n > static_cast<int>(lines.size()) || lines[n - 1].substr(0, kExpected[k].size()) != kExpected[k]) {
      throw LineMismatch(n, "expected \"" + std::string(kExpected[k]) + "\" in the thermal model's lines");
    }
    c.thermalLines.emplace_back(lines[n - 1]);
  }
  return first + 1 + static_cast<int>(std::size(kExpected));
}

// The lines of MeltLines after line 236, turned back into the material file
// they came from and read by its reader, so that a report states no law the
// program would refuse.
void ParseMeltLines(const std::vector<std::string_view>& lines, ReportContents& c) {
  constexpr std::string_view kLaw = "Melt law = ";
  constexpr std::string_view kShift = "  temperature shift = ";
  constexpr std::string_view kTemperature = "Melt temperature (C) = ";
  int first = kReportLines + 1;
  if (lines[first - 1].substr(0, kThermalLine.size()) == kThermalLine) {
    first = ParseThermalLines(lines, first, c);
    if (first > static_cast<int>(lines.size())) return;  // a power-law-plateau material prints no law
  }
  if (lines[first - 1].substr(0, kDieBodyLine.size()) == kDieBodyLine) {
    first = ParseDieBodyLines(lines, first, c);
    if (first > static_cast<int>(lines.size())) return;
  }
  if (lines[first - 1].substr(0, kLaw.size()) != kLaw) {
    throw LineMismatch(first, "expected \"Melt law = \" after the summary, or the end of the report");
  }
  std::string toml = "name = \"report\"\nlaw = \"" + std::string(lines[first - 1].substr(kLaw.size())) + "\"\n";
  for (int n = first + 1; n <= static_cast<int>(lines.size()); ++n) {
    const std::string_view line = lines[n - 1];
    if (line.substr(0, kTemperature.size()) == kTemperature) {
      if (n != static_cast<int>(lines.size())) throw LineMismatch(n + 1, "nothing may follow the melt temperature");
      std::string text(line.substr(kTemperature.size()));
      c.meltTemperatureC = Number(text, n);
      const MaterialResult material = ParseMaterial(toml, "the melt law");
      if (!material.ok()) throw LineMismatch(first, material.message);
      c.meltLaw = material.material->law;
      return;
    }
    if (line.substr(0, kShift.size()) == kShift) {
      toml += "[temperature]\nshift = \"" + std::string(line.substr(kShift.size())) + "\"\n";
      continue;
    }
    // "  key (unit) = value"
    const std::size_t open = line.find(" (");
    const std::size_t equals = line.find(") = ");
    if (line.substr(0, 2) != "  " || open == std::string_view::npos || equals == std::string_view::npos ||
        equals < open) {
      throw LineMismatch(n, "expected a melt law parameter \"  key (unit) = value\"");
    }
    toml += std::string(line.substr(2, open - 2)) + " = " + std::string(line.substr(equals + 4)) + "\n";
  }
  throw LineMismatch(static_cast<int>(lines.size()), "the melt law's lines end without \"Melt temperature (C) = \"");
}

void ParseAfterInputs(const std::vector<std::string_view>& lines, ReportReadResult& result);

ReportReadResult Parse(std::string_view bytes) {
  ReportReadResult result;
  ReportContents& c = result.contents;
  std::vector<std::string_view> lines = SplitLines(bytes);
  if (lines.size() < kInputSectionLines) throw LineCountMismatch(lines.size());
  ParseInputSection(lines, c);
  // A material's record after line 23: kept, and the lines after it read as
  // the report's 24 onwards.
  const std::size_t record = MaterialRecordLineCount(lines, kInputSectionLines);
  if (record > 0) {
    const auto first = lines.begin() + kInputSectionLines;
    c.material = ParseMaterialRecord({first, first + static_cast<std::ptrdiff_t>(record)});
    lines.erase(first, first + static_cast<std::ptrdiff_t>(record));
  }
  try {
    ParseAfterInputs(lines, result);
  } catch (const LineMismatch& e) {
    throw e.Shifted(static_cast<int>(record));
  }
  return result;
}

void ParseAfterInputs(const std::vector<std::string_view>& lines, ReportReadResult& result) {
  ReportContents& c = result.contents;
  if (lines.size() == kInputSectionLines) {
    result.status = ReportReadResult::Status::InputsOnly;
    return;
  }
  if (lines.size() < kReportLines) throw LineCountMismatch(lines.size());
  ParseZone(lines, kResult1Line, 1, c.columns);
  ParseZone(lines, kResult2Line, 2, c.columns);
  c.entrancePressure = SummaryValue(lines[kEntrancePressureLine - 1], "Entrance pressure (MPa)", kEntrancePressureLine,
                                    c.entrancePressureText);
  c.uniformity = SummaryValue(lines[kUniformityLine - 1], "Uniformity (-)", kUniformityLine, c.uniformityText);
  if (lines.size() > kReportLines) ParseMeltLines(lines, c);
  result.status = ReportReadResult::Status::Ok;
}

// One character of code page 932 at the front of `bytes`: its length in bytes
// (1 or 2).
std::size_t Cp932CharacterLength(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  const bool doubleByteLead = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
  if (!doubleByteLead || bytes.size() < 2) return 1;
  const auto trail = static_cast<unsigned char>(bytes[1]);
  return (trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFC) ? 2 : 1;
}

class Cp932Decoder {
 public:
  Cp932Decoder() : cd_(::iconv_open("UTF-8", "CP932")) {}
  ~Cp932Decoder() {
    if (cd_ != kNone) ::iconv_close(cd_);
  }
  Cp932Decoder(const Cp932Decoder&) = delete;
  Cp932Decoder& operator=(const Cp932Decoder&) = delete;

  // Appends one character; U+FFFD when the bytes are not code page 932.
  void Append(std::string_view character, std::string& out) {
    char buffer[8];
    char* in = const_cast<char*>(character.data());
    std::size_t inLeft = character.size();
    char* to = buffer;
    std::size_t toLeft = sizeof buffer;
    if (cd_ != kNone && ::iconv(cd_, &in, &inLeft, &to, &toLeft) != static_cast<std::size_t>(-1) && inLeft == 0) {
      out.append(buffer, to);
    } else {
      out += "\xEF\xBF\xBD";
    }
    if (cd_ != kNone) ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
  }

 private:
  // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open's failure value, as iconv defines it
  static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);
  iconv_t cd_;
};

}  // namespace

double ReportContents::input(std::string_view parameter) const {
  const int k = FindParameter(parameter);
  if (k < 0) throw std::invalid_argument("no parameter " + std::string(parameter));
  return inputs[k];
}

const ReportColumn& ReportContents::column(std::string_view name) const {
  const int c = ResultColumnIndex(name);
  if (c < 0) throw std::invalid_argument("no report column " + std::string(name));
  return columns[static_cast<std::size_t>(c)];
}

ReportReadResult ParseReport(std::string_view bytes) {
  try {
    return Parse(bytes);
  } catch (const LineMismatch& e) {
    ReportReadResult result;
    result.status = ReportReadResult::Status::NotAReport;
    result.reason = e.what();
    return result;
  }
}

ReportReadResult ReadReport(const std::string& path, std::string* bytes) {
  ReportReadResult cannotOpen;
  cannotOpen.status = ReportReadResult::Status::CannotOpen;
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return cannotOpen;
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) return cannotOpen;
  std::string read(kLargestReportBytes + 1, '\0');
  in.read(read.data(), static_cast<std::streamsize>(read.size()));
  if (in.bad()) return cannotOpen;
  read.resize(static_cast<std::size_t>(in.gcount()));
  ReportReadResult result;
  if (read.size() > kLargestReportBytes) {
    result.status = ReportReadResult::Status::NotAReport;
    result.reason = "larger than " + std::to_string(kLargestReportBytes) + " bytes";
    read.resize(kLargestReportBytes);
  } else {
    result = ParseReport(read);
  }
  if (bytes != nullptr) *bytes = std::move(read);
  return result;
}

std::string ReportReadMessage(const ReportReadResult& result, std::string_view name) {
  switch (result.status) {
    case ReportReadResult::Status::Ok:
      return {};
    case ReportReadResult::Status::InputsOnly:
      return std::string(name) + " holds the inputs only: the calculation did not complete";
    case ReportReadResult::Status::NotAReport:
      return std::string(name) + " is not a report";
    case ReportReadResult::Status::CannotOpen:
      break;
  }
  return std::string(name) + " cannot be read";
}

std::string Cp932ToUtf8(std::string_view bytes, bool keepColumns) {
  Cp932Decoder decoder;
  std::string out;
  out.reserve(bytes.size());
  int pads = 0;  // columns owed by two-byte characters, paid at the next blank or line end
  while (!bytes.empty()) {
    const char c = bytes[0];
    if (static_cast<unsigned char>(c) < 0x80) {
      if (c == ' ' || c == '\r' || c == '\n') out.append(std::exchange(pads, 0), ' ');
      out += c;
      bytes.remove_prefix(1);
      continue;
    }
    const std::size_t length = Cp932CharacterLength(bytes);
    decoder.Append(bytes.substr(0, length), out);
    if (keepColumns && length == 2) ++pads;
    bytes.remove_prefix(length);
  }
  out.append(pads, ' ');
  return out;
}

}  // namespace tarnivel
