#include "study/SolvedDie.h"

#include "solver/Thermal.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "report/DataFile.h"
#include "report/DieBodyFile.h"
#include "report/Report.h"
#include "report/ReportReader.h"
#include "study/Calculation.h"
#include "study/CaseMaterial.h"
#include "study/CaseRow.h"
#include "study/CaseThermal.h"
#include "study/CsvText.h"
#include "study/RunKind.h"
#include "study/Study.h"
#include "study/StudyPlan.h"

namespace tarnivel {

SolvedDie SolveDie(const FieldTexts& texts, SolveMode mode) {
  auto state = std::make_shared<ModelState>();
  SolvedDie die;
  die.result = SolveCase(*state, texts, mode);
  if (die.result.converged()) {
    const std::optional<MaterialRecord> material = MaterialRecordOf(texts, texts.resultFileName);
    const std::optional<double> rigid = state->input.dieBody ? RigidUniformity(state->input, mode) : std::nullopt;
    const std::optional<double> isothermal =
        state->input.thermal ? IsothermalUniformity(state->input, mode) : std::nullopt;
    die.reportLines = ReportLines(*state, true, '.', material ? &*material : nullptr, rigid, isothermal);
    if (state->input.thermal) die.thermalLines = ThermalLines(*state, isothermal);
  }
  die.state = std::move(state);
  return die;
}

FieldTexts RowTexts(const StudyTable& table, std::size_t row, FieldTexts base, const std::string& csvPath) {
  for (std::size_t p = 0; p < table.parameters.size(); ++p) {
    const std::string& name = table.parameterNames[p];
    const double value = table.parameters[p].values[row];
    // A text that was no number reads back as NaN: the die keeps the base's.
    if (!std::isfinite(value)) continue;
    if (name == ColumnName(kTemperatureColumn)) {
      base.temperature = FormatNumber(value);
    } else if (const int k = FindParameter(name); k >= 0) {
      base.parameters[static_cast<std::size_t>(k)] = FormatNumber(value);
    } else if (const int t = FindThermalParameter(name); t >= 0) {
      base.thermalTexts.emplace_back(t, FormatNumber(value));  // a setpoint, the inlet's or a Nusselt number
    }
  }
  // A window optimisation's points carry each die's varied dimensions.
  for (const NumberColumn& c : table.dieParameters) {
    const double value = c.values[row];
    if (const int k = FindParameter(c.name); k >= 0 && std::isfinite(value)) {
      base.parameters[static_cast<std::size_t>(k)] = FormatNumber(value);
    }
  }
  if (!table.material.codes.empty()) {
    base.material = MaterialPathBeside(csvPath, std::string(table.material.at(row)));
  }
  // The row's die body, unless it is the base's own: read by whoever solves
  // the die (an empty cell: a rigid die).
  if (!table.dieBodyFile.codes.empty()) {
    const std::string_view body = table.dieBodyFile.at(row);
    if (body != base.dieBodyFile) {
      base.dieBodyFile = MaterialPathBeside(csvPath, std::string(body));
      base.dieBody.reset();
    }
  }
  return base;
}

namespace {

// A file a report names: from the report's folder where it lies there, else
// as named (relative to the working folder, as the run that wrote it named it).
std::string NamedBesideReport(const std::string& reportPath, const std::string& named) {
  const std::filesystem::path path(named);
  if (named.empty() || path.is_absolute()) return named;
  const std::filesystem::path beside = std::filesystem::path(reportPath).parent_path() / path;
  std::error_code error;
  return std::filesystem::exists(beside, error) ? beside.string() : named;
}

// The melt a data file or report records after its parameters, on `die`: its
// material file found beside the file and its temperature.  False with the
// reason when that material cannot be read.
bool WithRecordedMaterial(const std::string& path, const MaterialRecord& record, FieldTexts& die, std::string& error) {
  die.material = NamedBesideReport(path, record.path);
  die.temperature = record.temperature;
  die.materials.reset();
  ReadMaterials(die);
  if (const MaterialFiles::Entry material = MaterialOf(die); material.material == nullptr) {
    error = material.problem;
    return false;
  }
  return true;
}

}  // namespace

bool ReadDieFile(const std::string& path, FieldTexts& texts, std::string& error) {
  const std::string_view name(path);
  if (name.size() >= 5 && name.substr(name.size() - 5) == ".toml") {
    texts.material = path;
    texts.materials.reset();
    ReadMaterials(texts);
    const MaterialFiles::Entry material = MaterialOf(texts);
    if (material.material == nullptr) {
      error = material.problem;
      texts.material.clear();
      return false;
    }
    return true;
  }
  if (const DataFileResult data = LoadDataFile(path); data.ok()) {
    FieldTexts die = texts;
    for (int k = 0; k < kParameterCount; ++k) die.parameters[k] = data.values[k];
    if (const std::optional<MaterialRecord> record = ReadMaterialRecord(path)) {
      if (!WithRecordedMaterial(path, *record, die, error)) return false;
    }
    texts = std::move(die);
    return true;
  }
  const ReportReadResult report = ReadReport(path);
  if (report.status == ReportReadResult::Status::Ok || report.status == ReportReadResult::Status::InputsOnly) {
    return ReportDieTexts(path, report.contents, texts, error);
  }
  error = ReportReadMessage(report, path) + " (nor a data file or a material file)";
  return false;
}

namespace {

// The six lines of figures after "Thermal model = " in a solve's report lines.
std::vector<std::string> ThermalFigureLines(const std::vector<std::string>& lines) {
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (lines[k].starts_with(kThermalLine)) {
      const std::size_t end = std::min(lines.size(), k + 7);
      return {lines.begin() + static_cast<std::ptrdiff_t>(k + 1), lines.begin() + static_cast<std::ptrdiff_t>(end)};
    }
  }
  return {};
}

}  // namespace

bool ReportDieTexts(const std::string& reportPath, const ReportContents& contents, FieldTexts& texts,
                    std::string& error) {
  FieldTexts die = texts;
  for (int k = 0; k < kParameterCount; ++k) die.parameters[k] = FormatNumber(contents.inputs[k]);
  if (contents.material && !WithRecordedMaterial(reportPath, *contents.material, die, error)) return false;
  if (!contents.dieBodyFile.empty()) {
    die.dieBodyFile = NamedBesideReport(reportPath, contents.dieBodyFile);
    DieBodyResult body = ReadDieBodyFile(die.dieBodyFile);
    if (!body.ok()) {
      error = body.message;
      return false;
    }
    die.dieBody = std::make_shared<const DieBody>(std::move(*body.body));
  }
  if (!contents.thermalFile.empty()) {
    error = ReadRunThermal(die, NamedBesideReport(reportPath, contents.thermalFile));
    if (!error.empty()) return false;
  }
  texts = std::move(die);
  return true;
}

SolvedReport SolveReportAgain(const std::string& reportPath, const ReportContents& contents) {
  SolvedReport solved;
  FieldTexts texts = FieldTexts::Defaults();
  if (!ReportDieTexts(reportPath, contents, texts, solved.problem)) return solved;
  const SolveMode first = DefaultSolveMode(RunKind::Case, !texts.material.empty());
  const SolveMode second = first == SolveMode::Precise ? SolveMode::Shooting : SolveMode::Precise;
  for (const SolveMode mode : {first, second}) {
    SolvedDie die = SolveDie(texts, mode);
    if (die.result.converged() && ThermalFigureLines(die.reportLines) == contents.thermalLines) {
      solved.die = std::move(die);
      return solved;
    }
  }
  solved.problem =
      "solved again from its files, the die does not print the report's thermal figures: a file it names has "
      "changed since, or the run set numbers of the thermal file (--set)";
  return solved;
}

SolveMode ModeOf(const StudyTable& table) { return table.precise ? SolveMode::Precise : SolveMode::Shooting; }

}  // namespace tarnivel
