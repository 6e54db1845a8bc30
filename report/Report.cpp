#include "report/Report.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "report/FormatReal.h"
#include "report/MaterialFile.h"
#include "solver/Melt.h"

namespace tarnivel {

namespace {

struct InputLine {
  const char* label;  // 61 bytes in code page 932, ends with "=  "
  Real DieInput::*member;
  FloatFormat format;
  int precision;
  int digits;
};

// Canonical order; \x83\xC1 is gamma, \x83\xC9 lambda, \x83\xBF alpha, \x83\xC5 eta, \x83\xCF rho.
// clang-format off
const std::array<InputLine, kParameterCount> kInputLines{{
    {"   Entrance cross sectional area of cavity-1  Ain1 (cm2)  =  ", &DieInput::Ain1, FloatFormat::Fixed, 7, 4},
    {"   Cavity-1 taper factor   \x83\xC1 (-)                         =  ", &DieInput::TaperGamma, FloatFormat::Fixed, 6, 4},
    {"   Entrance perimeter of cavity-1   Pein1 (cm)            =  ", &DieInput::Pein1, FloatFormat::Fixed, 7, 4},
    {"   Entrance length of slot-1   Lin1 (cm)                  =  ", &DieInput::Lin1, FloatFormat::Fixed, 5, 2},
    {"   End length of slot-1   Lend1 (cm)                      =  ", &DieInput::Lend1, FloatFormat::Fixed, 5, 2},
    {"   Die width   W (cm)                                     =  ", &DieInput::W, FloatFormat::Fixed, 6, 2},
    {"   Slot-1 gap   H1 (cm)                                   =  ", &DieInput::H1, FloatFormat::Fixed, 6, 4},
    {"   Shape factor for viscous friction of cavity-1  \x83\xC9" "1 (-) =  ", &DieInput::Lambda1, FloatFormat::Fixed, 6, 2},
    {"   Shape factor for inertia of cavity-1   \x83\xBF" "1 (-)         =  ", &DieInput::Alpha1, FloatFormat::Fixed, 5, 3},
    {"   Cross sectional area of cavity-2  A2 (cm2)             =  ", &DieInput::A2, FloatFormat::Fixed, 7, 4},
    {"   Perimeter of cavity-2   Pe2 (cm)                       =  ", &DieInput::Pe2, FloatFormat::Fixed, 7, 4},
    {"   Length of slot-2   L2 (cm)                             =  ", &DieInput::L2, FloatFormat::Fixed, 5, 2},
    {"   Slot-2 gap   H2 (cm)                                   =  ", &DieInput::H2, FloatFormat::Fixed, 6, 4},
    {"   Shape factor for viscous friction of cavity-2  \x83\xC9" "2 (-) =  ", &DieInput::Lambda2, FloatFormat::Fixed, 6, 2},
    {"   Shape factor for inertia of cavity-2   \x83\xBF" "2 (-)         =  ", &DieInput::Alpha2, FloatFormat::Fixed, 5, 3},
    {"   Reference viscosity   \x83\xC5" "0 (Pa.s)                       =  ", &DieInput::Eta0, FloatFormat::General, 5, 2},
    {"   Reference shear rate   \x83\xC1" "0 (1/s)                       =  ", &DieInput::Gamma0, FloatFormat::General, 5, 2},
    {"   Power-law index   n (-)                                =  ", &DieInput::PowerN, FloatFormat::Fixed, 5, 3},
    {"   Critical shear rate   \x83\xC1" "cr (1/s)                       =  ", &DieInput::GammaCr, FloatFormat::General, 5, 2},
    {"   Density   \x83\xCF (g/cm3)                                   =  ", &DieInput::Rho, FloatFormat::Fixed, 5, 3},
    {"   Initial flow rate   Qin (cm3/s)                        =  ", &DieInput::Qin, FloatFormat::Fixed, 7, 2},
}};
// clang-format on

// One column of a zone table: its source column, number format and width.
struct TableColumn {
  const Column StationTable::*column;
  FloatFormat format;
  int precision;
  int digits;
  int width;
};

using F = FloatFormat;
using T = StationTable;

const std::array<TableColumn, 13> kZone1Columns{{
    {&T::P1, F::General, 5, 2, 9},
    {&T::Q1, F::Fixed, 8, 3, 8},
    {&T::DelQ1, F::Fixed, 8, 4, 8},
    {&T::Q_DIFF1, F::Fixed, 7, 3, 8},
    {&T::APP_SR_C1, F::Fixed, 8, 3, 8},
    {&T::SR_S1, F::Fixed, 8, 2, 8},
    {&T::APP_VIS_C1, F::Fixed, 8, 4, 8},
    {&T::VIS_S1, F::Fixed, 8, 4, 8},
    {&T::A1, F::Fixed, 8, 4, 8},
    {&T::Dh1, F::Fixed, 8, 4, 8},
    {&T::H1, F::Fixed, 8, 4, 8},
    {&T::L1, F::Fixed, 7, 3, 7},
    {nullptr, F::Fixed, 0, 0, 0},  // zone 1 has no residence-time column
}};

const std::array<TableColumn, 13> kZone2Columns{{
    {&T::P2, F::General, 5, 2, 9},
    {&T::Q2, F::Fixed, 8, 3, 8},
    {&T::DelQ2, F::Fixed, 8, 4, 8},
    {&T::Q_DIFF2, F::Fixed, 7, 3, 8},
    {&T::APP_SR_C2, F::Fixed, 8, 3, 8},
    {&T::SR_S2, F::Fixed, 8, 2, 8},
    {&T::APP_VIS_C2, F::Fixed, 8, 4, 8},
    {&T::VIS_S2, F::Fixed, 8, 4, 8},
    {&T::A2, F::Fixed, 8, 4, 8},
    {&T::Dh2, F::Fixed, 8, 4, 8},
    {&T::H2, F::Fixed, 8, 4, 8},
    {&T::L2, F::Fixed, 7, 3, 7},
    {&T::RTime, F::Fixed, 8, 3, 8},
}};

// The headers are one text each, as printed.
// clang-format off
constexpr const char* kZone1Header =
    "         P1         Q1      DelQ1    Q_DIFF1   APP_SR_C1  SR_S1   APP_VIS_C1  VIS_S1     A1        Dh1       H1        L1";
constexpr const char* kZone1Units =
    "        (Pa)      (cm3/s)  (cm3/s)     (%)       (1/s)    (1/s)     (PA.s)    (Pa.s)    (cm2)     (cm)      (cm)      (cm)";
constexpr const char* kZone2Header =
    "         P2         Q2      DelQ2    Q_DIFF2   APP_SR_C2  SR_S2   APP_VIS_C2  VIS_S2     A2        Dh2       H2        L2       RTime";
constexpr const char* kZone2Units =
    "        (Pa)      (cm3/s)  (cm3/s)     (%)       (1/s)    (1/s)     (PA.s)    (Pa.s)    (cm2)     (cm)      (cm)      (cm)      (s)";
constexpr const char* kNoteLine =
    "(Note: \"APP_\" denotes apparent, \"_C\" denotes cavity ,and \"_S\" denotes slot)";
// clang-format on

std::string Row(const StationTable& t, const std::array<TableColumn, 13>& columns, int i, char sep) {
  std::string row = PadLeft(std::to_string(i), 3);
  for (const TableColumn& c : columns) {
    if (c.column == nullptr) continue;
    row += "  ";
    row += PadLeft(FormatReal((t.*c.column)[i].v, c.format, c.precision, c.digits, sep), c.width);
  }
  return row;
}

void AppendZone(std::vector<std::string>& lines, const StationTable& t, const char* title, const char* header,
                const char* units, const std::array<TableColumn, 13>& columns, char sep) {
  lines.emplace_back(title);
  lines.emplace_back(header);
  lines.emplace_back(units);
  for (int i = 1; i <= kIntervals; ++i) lines.push_back(Row(t, columns, i, sep));
  lines.emplace_back(kNoteLine);
  lines.emplace_back();
}

// The one handle of the report file, closed on every path.
class ReportFile {
 public:
  ReportFile(const std::string& name, int flags) : name_(name) {
    if (name.empty()) return;
    const int fd = ::open(name.c_str(), flags | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return;
    file_ = ::fdopen(fd, flags & O_APPEND ? "ab" : "wb");
    if (file_ == nullptr) ::close(fd);
  }
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;
  ~ReportFile() {
    if (file_ != nullptr) std::fclose(file_);
  }

  bool is_open() const { return file_ != nullptr; }

  void WriteLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
      if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fwrite("\r\n", 1, 2, file_) != 2) {
        Fail();
      }
    }
  }

  void Close() {
    std::FILE* f = file_;
    file_ = nullptr;
    const bool flushed = std::fflush(f) == 0;
    const int flushErrno = errno;
    const bool closed = std::fclose(f) == 0;
    if (!flushed || !closed) {
      errno = !flushed ? flushErrno : errno;
      Fail();
    }
  }

 private:
  [[noreturn]] void Fail() {
    const std::string reason = std::strerror(errno);
    throw ReportWriteError(CannotWriteResultFileMessage(name_, reason));
  }

  std::string name_;
  std::FILE* file_ = nullptr;
};

}  // namespace

std::vector<std::string> InputSectionLines(const DieInput& input, char sep) {
  std::vector<std::string> lines;
  lines.reserve(kInputSectionLines);
  lines.emplace_back();
  lines.emplace_back("[INPUT DATA]");
  for (const InputLine& l : kInputLines) {
    lines.push_back(std::string(l.label) + FormatReal((input.*l.member).v, l.format, l.precision, l.digits, sep));
  }
  return lines;
}

std::vector<std::string> ResultLines(const ModelState& state, char sep) {
  const StationTable& t = state.table;
  std::vector<std::string> lines;
  lines.reserve(kReportLines - kInputSectionLines);
  lines.emplace_back();
  AppendZone(lines, t, "[RESULT-1]", kZone1Header, kZone1Units, kZone1Columns, sep);
  AppendZone(lines, t, "[RESULT-2]", kZone2Header, kZone2Units, kZone2Columns, sep);
  lines.push_back("   Entrance pressure (MPa)  =  " + FormatReal(t.P1[1].v / kPaPerMPa, F::Fixed, 7, 3, sep));
  lines.push_back("   Uniformity (-)           =  " + FormatReal(state.Uniformity.v, F::Fixed, 6, 4, sep));
  return lines;
}

bool WriteInputData(const DieInput& input, char sep) {
  ReportFile file(input.ResultFileName, O_CREAT | O_TRUNC);
  if (!file.is_open()) return false;
  file.WriteLines(InputSectionLines(input, sep));
  file.Close();
  return true;
}

std::vector<std::string> MeltLines(const DieInput& input) {
  const Melt* melt = GeneralMelt(input);
  if (melt == nullptr) return {};
  auto line = [](const MaterialParameter& p) {
    return "  " + std::string(p.key) + " (" + (p.unit.empty() ? std::string("-") : std::string(p.unit)) +
           ") = " + TomlFloatText(p.value);
  };
  const MeltLaw& law = melt->law();
  std::vector<std::string> lines{"Melt law = " + std::string(LawName(law.kind))};
  for (const MaterialParameter& p : LawParameters(law)) lines.push_back(line(p));
  if (law.shift.kind != ShiftKind::None) {
    lines.push_back("  temperature shift = " + std::string(ShiftName(law.shift.kind)));
    for (const MaterialParameter& p : ShiftParameters(law.shift)) lines.push_back(line(p));
  }
  lines.push_back("Melt temperature (C) = " + TomlFloatText(melt->temperatureC()));
  return lines;
}

bool WriteResults(const ModelState& state, char sep) {
  ReportFile file(state.input.ResultFileName, O_APPEND);
  if (!file.is_open()) return false;
  file.WriteLines(ResultLines(state, sep));
  file.WriteLines(MeltLines(state.input));
  file.Close();
  return true;
}

}  // namespace tarnivel
