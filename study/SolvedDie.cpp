#include "study/SolvedDie.h"

#include <cmath>

#include "report/DataFile.h"
#include "report/Report.h"
#include "report/ReportReader.h"
#include "study/Calculation.h"
#include "study/CaseMaterial.h"
#include "study/CaseRow.h"
#include "study/CsvText.h"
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
    for (int k = 0; k < kParameterCount; ++k) texts.parameters[k] = data.values[k];
    return true;
  }
  const ReportReadResult report = ReadReport(path);
  if (report.status == ReportReadResult::Status::Ok || report.status == ReportReadResult::Status::InputsOnly) {
    for (int k = 0; k < kParameterCount; ++k) texts.parameters[k] = FormatNumber(report.contents.inputs[k]);
    return true;
  }
  error = ReportReadMessage(report, path) + " (nor a data file or a material file)";
  return false;
}

SolveMode ModeOf(const StudyTable& table) { return table.precise ? SolveMode::Precise : SolveMode::Shooting; }

}  // namespace tarnivel
