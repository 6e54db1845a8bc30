#include "study/StudyPlan.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "solver/DieBody.h"
#include "solver/ModelState.h"
#include "solver/Thermal.h"
#include "study/CaseRow.h"
#include "study/CsvText.h"

namespace tarnivel {

std::string ParameterNames() {
  std::string names;
  for (const ParameterInfo& p : kParameters) {
    if (!names.empty()) names += ", ";
    names += p.name;
  }
  return names;
}

namespace {

double RoundToSignificant(double value, int digits) {
  char buffer[64];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
  double rounded = value;
  std::from_chars(buffer, written.ptr, rounded);
  return rounded;
}

}  // namespace

std::string AxisRangeError(const SweepAxis& axis) {
  if (std::isfinite(axis.from) && std::isfinite(axis.to) && std::isfinite(axis.to - axis.from)) return {};
  return "--sweep " +
         std::string(axis.parameter == kTemperatureColumn ? std::string_view("temperature")
                                                          : ColumnName(axis.parameter)) +
         ": the range from FROM to TO is too wide to be divided";
}

namespace {

// Inner value k: FROM plus k steps.  Where span * k overflows (a range near
// the largest double), the fraction k / (count - 1) is taken first; it stays
// at most 1, so the product stays finite.
double InnerValue(const SweepAxis& axis, int k) {
  const double span = axis.to - axis.from;
  const double value = axis.from + span * k / (axis.count - 1);
  if (std::isfinite(value)) return value;
  return axis.from + span * (static_cast<double>(k) / (axis.count - 1));
}

}  // namespace

std::string AxisText(const SweepAxis& axis, int k) {
  if (k == 0 || axis.count == 1) return FormatNumber(axis.from);
  if (k == axis.count - 1) return FormatNumber(axis.to);
  const double value = InnerValue(axis, k);
  const double rounded = RoundToSignificant(value, 15);
  const double step = std::fabs(axis.to - axis.from) / (axis.count - 1);
  const double chosen = std::fabs(rounded - value) <= step * 1e-6 ? rounded : value;
  // Rounding, of the sum or to 15 digits, must not carry a value past an end.
  return FormatNumber(std::clamp(chosen, std::min(axis.from, axis.to), std::max(axis.from, axis.to)));
}

std::vector<std::string> AxisTexts(const SweepAxis& axis) {
  std::vector<std::string> texts;
  texts.reserve(static_cast<std::size_t>(axis.count));
  for (int k = 0; k < axis.count; ++k) texts.push_back(AxisText(axis, k));
  return texts;
}

FieldTexts StudyPlan::CaseTexts(std::size_t k) const {
  FieldTexts texts = base_;
  const std::vector<int> replaced = parameters();
  const std::vector<std::string> values = CaseValues(k);
  for (std::size_t a = 0; a < replaced.size(); ++a) {
    if (replaced[a] == kTemperatureColumn) {
      texts.temperature = values[a];
    } else if (replaced[a] == kMaterialColumn) {
      texts.material = values[a];
    } else if (replaced[a] == kDieBodyColumn) {
      // The case's own file, read at the run's edge; an empty cell is a rigid die.
      const DieBodyFiles::Entry* read = texts.dieBodies ? texts.dieBodies->Find(values[a]) : nullptr;
      texts.dieBodyFile = values[a];
      texts.dieBody = read != nullptr ? read->body : nullptr;
    } else if (IsMeltLawColumn(replaced[a])) {
      continue;  // the plan's own CaseTexts gives the material
    } else if (IsThermalColumn(replaced[a])) {
      texts.thermalTexts.emplace_back(replaced[a] - kFirstThermalColumn, values[a]);
      // The inlet temperature is the melt's (as the CSV's temperature_C shows it).
      if (replaced[a] == kFirstThermalColumn) texts.temperature = values[a];
    } else {
      texts.parameters[replaced[a]] = values[a];
    }
  }
  return texts;
}

bool StudyPlan::usesMaterial() const {
  if (!base_.material.empty()) return true;
  for (const int column : parameters()) {
    if (column == kMaterialColumn) return true;
  }
  return false;
}

bool StudyPlan::usesDieBody() const {
  if (base_.dieBody) return true;
  const std::vector<int> columns = parameters();
  return std::find(columns.begin(), columns.end(), kDieBodyColumn) != columns.end();
}

std::string_view ColumnName(int column) {
  if (column == kTemperatureColumn) return kCaseTemperatureColumn;
  if (column == kMaterialColumn) return kCaseMaterialColumn;
  if (column == kDieBodyColumn) return CaseColumnNamed("die_body").name;
  if (IsMeltLawColumn(column)) return MeltParameterName(MeltOfColumn(column));
  if (IsThermalColumn(column)) return ThermalParameterName(column - kFirstThermalColumn);
  return kParameters[column].name;
}

SweepPlan::SweepPlan(FieldTexts base, std::vector<SweepAxis> axes)
    : StudyPlan(std::move(base)), axes_(std::move(axes)) {
  for (const SweepAxis& axis : axes_) caseCount_ *= static_cast<std::size_t>(axis.count);
}

std::vector<int> SweepPlan::parameters() const {
  std::vector<int> indices;
  for (const SweepAxis& axis : axes_) indices.push_back(axis.parameter);
  return indices;
}

std::vector<std::string> SweepPlan::CaseValues(std::size_t k) const {
  std::vector<std::string> values(axes_.size());
  for (std::size_t a = axes_.size(); a-- > 0;) {
    const std::size_t n = static_cast<std::size_t>(axes_[a].count);
    values[a] = AxisText(axes_[a], static_cast<int>(k % n));
    k /= n;
  }
  return values;
}

CaseListPlan::CaseListPlan(FieldTexts base, std::vector<int> parameters, std::vector<std::vector<std::string>> rows)
    : StudyPlan(std::move(base)), parameters_(std::move(parameters)), rows_(std::move(rows)) {}

}  // namespace tarnivel
