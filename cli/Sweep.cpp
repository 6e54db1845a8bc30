#include "Sweep.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "NumberText.h"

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

std::string_view OutcomeName(CaseResult::Outcome outcome) {
  using O = CaseResult::Outcome;
  switch (outcome) {
    case O::Converged: return "converged";
    case O::NotConverged: return "not-converged";
    case O::Code001: return "code-001";
    case O::Code002: return "code-002";
    case O::NotANumber: return "not-a-number";
    case O::FloatingPointFault: return "fp-fault";
  }
  return "not-converged";
}

CaseResult RunCase(const FieldTexts& texts) {
  using O = CaseResult::Outcome;
  CaseResult result;
  // 25 kB of columns: on the heap, so that worker threads need no big stacks.
  auto state = std::make_unique<ModelState>();
  const std::optional<SolverOutcome> unread = ReadDieInputFailure(state->input, texts, '.');
  const SolverOutcome solved = unread ? *unread : RunSolver(*state);
  result.outcome = solved.kind;
  result.message = solved.message;
  // Only a run that ended by the iteration's own decision tells its sweeps.
  if (solved.kind == O::Converged || solved.kind == O::NotConverged) result.sweeps = solved.sweeps;
  if (!solved.converged()) return result;
  const StationTable& t = state->table;
  result.entrancePressureMPa = t.P1[1].v / 1000000.0;
  result.uniformity = state->Uniformity.v;
  const auto first = t.Q_DIFF2.begin() + 1;
  const auto [lo, hi] = std::minmax_element(first, first + kIntervals);
  result.qDiff2Min = lo->v;
  result.qDiff2Max = hi->v;
  return result;
}

SweepPlan::SweepPlan(FieldTexts base, std::vector<SweepAxis> axes) : base_(std::move(base)), axes_(std::move(axes)) {
  for (const SweepAxis& axis : axes_) caseCount_ *= static_cast<std::size_t>(axis.count);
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

FieldTexts SweepPlan::CaseTexts(std::size_t k) const {
  FieldTexts texts = base_;
  const std::vector<std::string> values = CaseValues(k);
  for (std::size_t a = 0; a < axes_.size(); ++a) texts.parameters[axes_[a].parameter] = values[a];
  return texts;
}

namespace {

std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

}  // namespace

std::string CsvHeader(const SweepPlan& plan) {
  std::string line = "case";
  for (const SweepAxis& axis : plan.axes()) line += "," + std::string(kParameters[axis.parameter].name);
  line += ",outcome,sweeps,entrance_pressure_MPa,uniformity,Q_DIFF2_min_pct,Q_DIFF2_max_pct,message\n";
  return line;
}

std::string CsvRow(const SweepPlan& plan, std::size_t k, const CaseResult& r) {
  std::string line = std::to_string(k + 1);
  for (const std::string& value : plan.CaseValues(k)) line += "," + CsvField(value);
  line += ",";
  line += OutcomeName(r.outcome);
  line += "," + (r.sweeps >= 0 ? std::to_string(r.sweeps) : std::string());
  if (r.outcome == CaseResult::Outcome::Converged) {
    for (double figure : {r.entrancePressureMPa, r.uniformity, r.qDiff2Min, r.qDiff2Max}) line += "," + FormatNumber(figure);
  } else {
    line += ",,,,";
  }
  line += "," + CsvField(EscapeControlBytes(r.message)) + "\n";
  return line;
}

SweepSummary RunSweep(const SweepPlan& plan, const SweepSettings& settings) {
  SweepSummary summary;
  summary.total = plan.caseCount();
  const std::size_t total = summary.total;

  std::mutex mutex;
  std::condition_variable changed;
  std::map<std::size_t, CaseResult> finished;  // done, not yet handed on; small unless one case lags far behind
  std::size_t finishedCount = 0;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> abandon{false};  // onRow refused a row
  auto stopping = [&] { return abandon.load() || (settings.stop != nullptr && settings.stop->load()); };

  const std::size_t threadCount = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(settings.threads, 1)), 1, total);
  int running = static_cast<int>(threadCount);
  auto work = [&] {
    for (;;) {
      if (stopping()) break;
      const std::size_t k = next.fetch_add(1);
      if (k >= total) break;
      CaseResult result = RunCase(plan.CaseTexts(k));
      std::lock_guard lock(mutex);
      finished.emplace(k, std::move(result));
      ++finishedCount;
      changed.notify_one();
    }
    std::lock_guard lock(mutex);
    --running;
    changed.notify_one();
  };
  std::vector<std::thread> workers;
  workers.reserve(threadCount);
  for (std::size_t t = 0; t < threadCount; ++t) workers.emplace_back(work);

  using Clock = std::chrono::steady_clock;
  auto lastProgress = Clock::now() - std::chrono::seconds(1);
  std::vector<std::pair<std::size_t, CaseResult>> ready;
  for (;;) {
    bool allStopped;
    std::size_t done;
    {
      std::unique_lock lock(mutex);
      // Wake for a row that can go out, for the end, or now and then for a
      // stop request and the progress bar.
      changed.wait_for(lock, std::chrono::milliseconds(100),
                       [&] { return running == 0 || finished.count(summary.rows) > 0; });
      for (auto it = finished.find(summary.rows); it != finished.end() && it->first == summary.rows + ready.size();
           it = finished.erase(it)) {
        ready.emplace_back(it->first, std::move(it->second));
      }
      allStopped = running == 0;
      done = finishedCount;
    }
    for (auto& [k, result] : ready) {
      if (settings.onRow && !settings.onRow(k, result)) {
        abandon = true;
        break;
      }
      ++summary.rows;
    }
    ready.clear();
    if (settings.onProgress && (allStopped || Clock::now() - lastProgress > std::chrono::milliseconds(100))) {
      settings.onProgress(done, total);
      lastProgress = Clock::now();
    }
    // The rows were collected after the last worker had left: nothing more
    // will arrive, so what went out is all there will be.
    if (allStopped || abandon.load()) break;
  }
  for (std::thread& worker : workers) worker.join();
  return summary;
}

}  // namespace tarnivel::batch
