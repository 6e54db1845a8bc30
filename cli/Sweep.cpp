#include "Sweep.h"

#include <charconv>
#include <cmath>

namespace tarnivel::batch {

std::string FormatNumber(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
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

std::string EscapeControlBytes(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0) {
      shown += "\\0";
    } else if (byte < 0x20 || byte == 0x7f) {
      constexpr char kHex[] = "0123456789abcdef";
      shown += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xf]};
    } else {
      shown += c;
    }
  }
  return shown;
}

std::string AxisRangeError(const SweepAxis& axis) {
  if (std::isfinite(axis.from) && std::isfinite(axis.to) && std::isfinite(axis.to - axis.from)) return {};
  return "--sweep " + std::string(kParameters[axis.parameter].name) +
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
  for (std::size_t a = 0; a < replaced.size(); ++a) texts.parameters[replaced[a]] = values[a];
  return texts;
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

std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

std::string CsvHeader(const StudyPlan& plan, SolveMode mode) {
  std::string line = "case";
  for (const int k : plan.parameters()) line += "," + std::string(kParameters[k].name);
  return line + CsvResultHeader(mode) + "\n";
}

std::string CsvResultHeader(SolveMode mode) {
  std::string names = ",outcome,sweeps,entrance_pressure_MPa,uniformity,Q_DIFF2_min_pct,Q_DIFF2_max_pct";
  if (mode == SolveMode::Precise) names += ",precise_start,newton_steps,error_growth,step_x_stiffness";
  return names + ",message";
}

std::string CsvRow(const StudyPlan& plan, std::size_t k, const CaseResult& r, SolveMode mode) {
  std::string line = std::to_string(k + 1);
  for (const std::string& value : plan.CaseValues(k)) line += "," + CsvField(value);
  const double figures[] = {r.entrancePressureMPa, r.uniformity, r.qDiff2Min, r.qDiff2Max};
  const bool converged = r.outcome == CaseResult::Outcome::Converged;
  const std::string diagnostics = mode == SolveMode::Precise ? PreciseDiagnosticFields(r) : std::string();
  return line +
         CsvResultFields(OutcomeName(r.outcome), r.sweeps, converged ? figures : nullptr, r.message, diagnostics) +
         "\n";
}

std::string PreciseDiagnosticFields(const CaseResult& r) {
  if (r.outcome != CaseResult::Outcome::Converged) return ",,,,";
  return "," + r.preciseStart + "," + std::to_string(r.newtonSteps) + "," + FormatNumber(r.growthFactor) + "," +
         FormatNumber(r.maxStepStiffness);
}

std::string CsvResultFields(std::string_view outcome, int sweeps, const double* figures, std::string_view message,
                            std::string_view beforeMessage) {
  std::string fields = ",";
  fields += outcome;
  fields += "," + (sweeps >= 0 ? std::to_string(sweeps) : std::string());
  for (int k = 0; k < 4; ++k) fields += "," + (figures != nullptr ? FormatNumber(figures[k]) : std::string());
  fields += beforeMessage;
  return fields + "," + CsvField(EscapeControlBytes(message));
}

SweepSummary RunSweep(const StudyPlan& plan, const SweepSettings& settings, Shard shard) {
  SweepSettings inShard = settings;
  if (settings.onRow) {
    inShard.onRow = [&](std::size_t j, const CaseResult& result) {
      return settings.onRow(shard.GlobalCase(j), result);
    };
  }
  return RunCases(
      shard.CaseCount(plan.caseCount()), [&](std::size_t j) { return plan.CaseTexts(shard.GlobalCase(j)); }, inShard);
}

}  // namespace tarnivel::batch
