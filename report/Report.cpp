#include "report/Report.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "report/FormatReal.h"
#include "report/MaterialFile.h"
#include "report/ResultColumns.h"
#include "solver/DieBody.h"
#include "solver/Melt.h"
#include "solver/Thermal.h"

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

using F = FloatFormat;

constexpr std::size_t kFirstMeltLine = 15;  // Eta0, the first of parameters 16-19
constexpr std::size_t kDensityLine = 19;    // Rho, parameter 20
static_assert(kParameters[kFirstMeltLine].name == "Eta0" && kParameters[kFirstMeltLine + 3].name == "GammaCr" &&
              kParameters[kDensityLine].name == "Rho");

constexpr const char* kNoteLine = "(Note: \"APP_\" denotes apparent, \"_C\" denotes cavity ,and \"_S\" denotes slot)";

// `text` starting at character `at` of `line`, after at least one blank.
void PlaceAt(std::string& line, int at, std::string_view text) {
  line.resize(std::max(line.size() + 1, static_cast<std::size_t>(at)), ' ');
  line += text;
}

// The header line (names) or the units line of a zone table.
std::string ZoneLine(int zone, std::string_view ResultColumn::*text, int ResultColumn::*at) {
  std::string line;
  for (const ResultColumn& c : kResultColumns) {
    if (c.zone == zone) PlaceAt(line, c.*at, c.*text);
  }
  return line;
}

std::string Row(const StationTable& t, int zone, int i, char sep) {
  std::string row = PadLeft(std::to_string(i), 3);
  for (const ResultColumn& c : kResultColumns) {
    if (c.zone != zone) continue;
    row += "  ";
    row += PadLeft(FormatReal((t.*c.values)[i].v, c.format, c.precision, c.digits, sep), c.width);
  }
  return row;
}

void AppendZone(std::vector<std::string>& lines, const StationTable& t, int zone, char sep) {
  lines.push_back("[RESULT-" + std::to_string(zone) + "]");
  lines.push_back(ZoneLine(zone, &ResultColumn::name, &ResultColumn::nameAt));
  lines.push_back(ZoneLine(zone, &ResultColumn::unit, &ResultColumn::unitAt));
  for (int i = 1; i <= kIntervals; ++i) lines.push_back(Row(t, zone, i, sep));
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

std::vector<std::string> InputSectionLines(const DieInput& input, char sep, const MaterialRecord* material) {
  std::vector<std::string> lines;
  lines.reserve(kInputSectionLines);
  lines.emplace_back();
  lines.emplace_back("[INPUT DATA]");
  // The plateau law's constants are the material's, shifted to the melt
  // temperature; a general law's replace them.
  const char* melt = GeneralMelt(input) != nullptr ? "  (replaced by the material file's law)"
                                                   : "  (the material file's, at the melt temperature)";
  for (std::size_t k = 0; k < kInputLines.size(); ++k) {
    const InputLine& l = kInputLines[k];
    std::string line = std::string(l.label) + FormatReal((input.*l.member).v, l.format, l.precision, l.digits, sep);
    if (material != nullptr && k >= kFirstMeltLine && k < kFirstMeltLine + 4) line += melt;
    if (material != nullptr && material->density && k == kDensityLine) line += "  (the material file's density)";
    lines.push_back(std::move(line));
  }
  if (material != nullptr) {
    for (std::string& line : MaterialRecordLines(*material)) lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<std::string> ResultLines(const ModelState& state, char sep) {
  const StationTable& t = state.table;
  std::vector<std::string> lines;
  lines.reserve(kReportLines - kInputSectionLines);
  lines.emplace_back();
  AppendZone(lines, t, 1, sep);
  AppendZone(lines, t, 2, sep);
  lines.push_back("   Entrance pressure (MPa)  =  " + FormatReal(t.P1[1].v / kPaPerMPa, F::Fixed, 7, 3, sep));
  lines.push_back("   Uniformity (-)           =  " + FormatReal(state.Uniformity.v, F::Fixed, 6, 4, sep));
  return lines;
}

namespace {

// The lines after the input section: the zone tables and summary, the
// thermal model's, a die body's lines, the melt's; what WriteResults appends.
std::vector<std::string> ResultSectionLines(const ModelState& state, char sep, std::optional<double> rigidUniformity,
                                            std::optional<double> isothermalUniformity) {
  std::vector<std::string> lines = ResultLines(state, sep);
  for (std::vector<std::string> part :
       {ThermalLines(state, isothermalUniformity), DieBodyLines(state, rigidUniformity), MeltLines(state.input)}) {
    lines.insert(lines.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
  }
  return lines;
}

}  // namespace

std::vector<std::string> ReportLines(const ModelState& state, bool converged, char sep, const MaterialRecord* material,
                                     std::optional<double> rigidUniformity,
                                     std::optional<double> isothermalUniformity) {
  std::vector<std::string> lines = InputSectionLines(state.input, sep, material);
  if (!converged) return lines;
  std::vector<std::string> results = ResultSectionLines(state, sep, rigidUniformity, isothermalUniformity);
  lines.insert(lines.end(), std::make_move_iterator(results.begin()), std::make_move_iterator(results.end()));
  return lines;
}

bool WriteInputData(const DieInput& input, char sep, const MaterialRecord* material) {
  ReportFile file(input.ResultFileName, O_CREAT | O_TRUNC);
  if (!file.is_open()) return false;
  file.WriteLines(InputSectionLines(input, sep, material));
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

std::vector<std::string> DieBodyLines(const ModelState& state, std::optional<double> rigidUniformity) {
  if (!state.input.dieBody) return {};
  const DieBody& body = *state.input.dieBody;
  static constexpr const char* kModels[] = {"none (machined gaps only)", "local", "matrix"};
  std::vector<std::string> lines{std::string(kDieBodyLine) + body.fileName +
                                 (body.name.empty() ? std::string() : " (" + body.name + ")")};
  lines.push_back("  deflection model = " + std::string(kModels[static_cast<int>(body.model)]));
  const std::array<LargestOpening, 2> largest = LargestOpenings(state);
  for (int k = 0; k < 2; ++k) {
    char line[120];
    std::snprintf(line, sizeof line, "  largest opening of slot %d (um) = %.4f at station %d", k + 1, largest[k].um,
                  largest[k].station);
    lines.emplace_back(line);
  }
  char line[120];
  if (rigidUniformity) {
    std::snprintf(line, sizeof line, "  uniformity (-) = %.6f with the body, %.6f if rigid", state.Uniformity.v,
                  *rigidUniformity);
  } else {
    std::snprintf(line, sizeof line, "  uniformity (-) = %.6f with the body; the rigid die did not solve",
                  state.Uniformity.v);
  }
  lines.emplace_back(line);
  return lines;
}

std::vector<std::string> ThermalLines(const ModelState& state, std::optional<double> isothermalUniformity) {
  if (!state.input.thermal) return {};
  const ThermalSetup& setup = *state.input.thermal;
  const ThermalSummary s = SummariseThermal(state);
  const StationTable& t = state.table;
  std::vector<std::string> lines{std::string(kThermalLine) + setup.fileName +
                                 (setup.name.empty() ? std::string() : " (" + setup.name + ")")};
  char line[160];
  std::snprintf(line, sizeof line, "  inlet temperature (C) = %.3f", setup.inletC);
  lines.emplace_back(line);
  std::snprintf(line, sizeof line, "  exit temperature, mean weighted by the exit flow (C) = %.3f", s.exitMeanC);
  lines.emplace_back(line);
  std::snprintf(line, sizeof line, "  exit temperature, lowest (C) = %.3f at interval %d (x = %.3f cm)", s.exitMinC,
                s.exitMinInterval, t.X[s.exitMinInterval].v);
  lines.emplace_back(line);
  std::snprintf(line, sizeof line, "  exit temperature, highest (C) = %.3f at interval %d (x = %.3f cm)", s.exitMaxC,
                s.exitMaxInterval, t.X[s.exitMaxInterval].v);
  lines.emplace_back(line);
  std::snprintf(line, sizeof line, "  largest cavity temperature (C) = %.3f in cavity %d at interval %d", s.cavityMaxC,
                s.cavityMaxCavity, s.cavityMaxInterval);
  lines.emplace_back(line);
  if (isothermalUniformity) {
    std::snprintf(line, sizeof line, "  uniformity (-) = %.6f with the heat, %.6f at the inlet temperature throughout",
                  state.Uniformity.v, *isothermalUniformity);
  } else {
    std::snprintf(line, sizeof line,
                  "  uniformity (-) = %.6f with the heat; the die at the inlet temperature throughout did not solve",
                  state.Uniformity.v);
  }
  lines.emplace_back(line);
  return lines;
}

bool WriteResults(const ModelState& state, char sep, std::optional<double> rigidUniformity,
                  std::optional<double> isothermalUniformity) {
  ReportFile file(state.input.ResultFileName, O_APPEND);
  if (!file.is_open()) return false;
  file.WriteLines(ResultSectionLines(state, sep, rigidUniformity, isothermalUniformity));
  file.Close();
  return true;
}

}  // namespace tarnivel
