#include "study/StudyCsv.h"

#include "solver/ModelState.h"
#include "study/CaseRow.h"
#include "study/CsvText.h"

namespace tarnivel {

namespace {

// Columns the case-row schema or the melt columns print after the parameters.
bool IsMeltColumn(int column) {
  return column == kTemperatureColumn || column == kMaterialColumn || column == kDieBodyColumn;
}

// A study's rows: the case columns of the mode, and the die body's with one.
RowShape StudyShape(const StudyPlan& plan, SolveMode mode) {
  RowShape shape{mode};
  shape.dieBody = plan.usesDieBody();
  shape.material = plan.usesMaterial();
  shape.thermal = plan.base().thermal != nullptr;
  return shape;
}

}  // namespace

// A study with material files has its parameter columns, then material and
// temperature_C (whether the plan replaces them or not); one without has the
// parameter columns only, as before material files existed.
std::string CsvHeader(const StudyPlan& plan, SolveMode mode) {
  std::string line(kCaseNumberColumn);
  for (const int k : plan.parameters()) {
    if (!IsMeltColumn(k)) line += "," + std::string(ColumnName(k));
  }
  if (plan.usesMaterial()) {
    line += "," + std::string(kCaseMaterialColumn) + "," + std::string(kCaseTemperatureColumn);
  }
  return line + CaseRowHeader(StudyShape(plan, mode)) + "\n";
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
  return line + CaseRowFields(CaseRow{r}, StudyShape(plan, mode)) + "\n";
}

}  // namespace tarnivel
