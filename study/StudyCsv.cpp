#include "study/StudyCsv.h"

#include "report/ResultColumns.h"
#include "solver/DieBody.h"
#include "solver/ModelState.h"
#include "study/CsvText.h"

namespace tarnivel {

namespace {

bool IsMeltColumn(int column) { return column == kTemperatureColumn || column == kMaterialColumn; }

}  // namespace

// A study with material files has its parameter columns, then material and
// temperature_C (whether the plan replaces them or not); one without has the
// parameter columns only, as before material files existed.
std::string CsvHeader(const StudyPlan& plan, SolveMode mode) {
  std::string line = "case";
  for (const int k : plan.parameters()) {
    if (!IsMeltColumn(k)) line += "," + std::string(ColumnName(k));
  }
  if (plan.usesMaterial()) line += ",material,temperature_C";
  if (plan.base().dieBody) line += ",die_body,max_opening_slot1_um,max_opening_slot2_um";
  return line + CsvResultHeader(mode) + "\n";
}

std::string CsvResultHeader(SolveMode mode) {
  std::string names;
  for (const CaseColumnInfo& c : kCaseColumns) {
    if (c.preciseOnly && mode != SolveMode::Precise) continue;
    names += ",";
    names += c.name;
  }
  return names;
}

std::string CsvRow(const StudyPlan& plan, std::size_t k, const CaseResult& r, SolveMode mode) {
  std::string line = std::to_string(k + 1);
  const std::vector<int> columns = plan.parameters();
  const std::vector<std::string> values = plan.CaseValues(k);
  for (std::size_t c = 0; c < columns.size(); ++c) {
    if (!IsMeltColumn(columns[c])) line += "," + CsvField(values[c]);
  }
  if (plan.usesMaterial()) {
    const FieldTexts texts = plan.CaseTexts(k);
    line += "," + CsvField(EscapeControlBytes(texts.material)) + "," + CsvField(texts.temperature);
  }
  if (const DieBody* body = plan.base().dieBody.get()) {
    line += "," + CsvField(EscapeControlBytes(body->fileName));
    for (const double um : r.maxOpeningUm) line += "," + (r.outcome == Outcome::Converged ? FormatNumber(um) : "");
  }
  const double figures[] = {r.entrancePressureMPa, r.uniformity, r.qDiff2Min, r.qDiff2Max};
  const bool converged = r.outcome == Outcome::Converged;
  const std::string diagnostics = mode == SolveMode::Precise ? PreciseDiagnosticFields(r) : std::string();
  return line + CsvResultFields(r.outcome, r.sweeps, converged ? figures : nullptr, r.message, diagnostics) + "\n";
}

std::string PreciseDiagnosticFields(const CaseResult& r) {
  if (r.outcome != Outcome::Converged) return ",,,,";
  return "," + r.preciseStart + "," + std::to_string(r.newtonSteps) + "," + FormatNumber(r.growthFactor) + "," +
         FormatNumber(r.maxStepStiffness);
}

std::string CsvResultFields(Outcome outcome, int sweeps, const double* figures, std::string_view message,
                            std::string_view beforeMessage) {
  std::string fields = ",";
  fields += OutcomeName(outcome);
  fields += "," + (sweeps >= 0 ? std::to_string(sweeps) : std::string());
  for (int k = 0; k < 4; ++k) fields += "," + (figures != nullptr ? FormatNumber(figures[k]) : std::string());
  fields += beforeMessage;
  return fields + "," + CsvField(EscapeControlBytes(message));
}

}  // namespace tarnivel
