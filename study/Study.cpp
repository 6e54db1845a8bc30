#include "study/Study.h"

#include "study/WorkerPool.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "solver/DieBody.h"
#include "solver/Thermal.h"
#include "study/CaseMaterial.h"
#include "study/CaseThermal.h"
#include "study/MeltWarnings.h"

namespace tarnivel {

CaseResult SolveCase(ModelState& state, const FieldTexts& texts, SolveMode mode) {
  const std::optional<SolverOutcome> unread = ReadCaseInput(state.input, texts, '.');
  CaseResult result;
  if (unread) {
    result = CaseResultOf(*unread, state);
  } else {
    result = mode == SolveMode::Precise ? CaseResultOf(RunPreciseSolver(state), state)
                                        : CaseResultOf(RunSolver(state), state);
    if (result.outcome == Outcome::FloatingPointFault) result.message = WithMeltNamed(result.message, texts);
    if (!result.converged()) NameTheMelt(result.message, texts, false);
  }
  if (!texts.material.empty()) {
    result.warnings = WarningsText(CaseWarnings(texts, result.converged() ? &state : nullptr));
  }
  result.dieBody = texts.dieBodyFile;
  return result;
}

CaseResult CaseResultOf(const PreciseOutcome& solved, const ModelState& state) {
  static constexpr std::array<const char*, 3> kStartNames{"shooting", "assumed", "path"};
  CaseResult result = CaseResultOf(AsSolverOutcome(solved), state);
  if (!solved.converged()) return result;
  result.preciseStart = kStartNames[static_cast<std::size_t>(solved.start)];
  result.newtonSteps = solved.newtonSteps;
  result.growthFactor = solved.diagnostics.growthFactor;
  result.maxStepStiffness = solved.diagnostics.maxStepStiffness;
  return result;
}

CaseResult CaseResultOf(const SolverOutcome& solved, const ModelState& state) {
  CaseResult result;
  result.outcome = solved.kind;
  result.message = solved.message;
  // Only a run that ended by the iteration's own decision tells its sweeps; a
  // precise run tells those of the shooting iteration it started with.
  if (solved.kind == Outcome::Converged || solved.kind == Outcome::NotConverged ||
      solved.kind == Outcome::NoSolutionFound) {
    result.sweeps = solved.sweeps;
  }
  if (!solved.converged()) return result;
  const StationTable& t = state.table;
  result.entrancePressureMPa = t.P1[1].v / kPaPerMPa;
  result.uniformity = state.Uniformity.v;
  const auto first = t.Q_DIFF2.begin() + 1;
  const auto [lo, hi] = std::minmax_element(first, first + kIntervals);
  result.qDiff2Min = lo->v;
  result.qDiff2Max = hi->v;
  const auto slot2 = t.SR_S2.begin() + 1;
  result.slot2ShearRateMax = std::max_element(slot2, slot2 + kIntervals)->v;
  if (state.input.dieBody) {
    const std::array<LargestOpening, 2> largest = LargestOpenings(state);
    result.maxOpeningUm = {largest[0].um, largest[1].um};
  }
  if (state.input.thermal) {
    const ThermalSummary heat = SummariseThermal(state);
    result.exitMeanC = heat.exitMeanC;
    result.exitMinC = heat.exitMinC;
    result.exitMaxC = heat.exitMaxC;
  }
  return result;
}

CaseResult RunCase(const FieldTexts& texts, SolveMode mode) {
  // 25 kB of columns: on the heap, so that worker threads need no big stacks.
  auto state = std::make_unique<ModelState>();
  return SolveCase(*state, texts, mode);
}

StudySummary RunCases(std::size_t total, const std::function<FieldTexts(std::size_t)>& caseTexts,
                      const StudySettings& settings) {
  StudySummary summary;
  summary.total = total;

  std::mutex mutex;
  std::condition_variable changed;
  std::map<std::size_t, CaseResult> finished;  // done, not yet handed on; small unless one case lags far behind
  std::size_t finishedCount = 0;
  std::atomic<bool> abandon{false};  // onRow refused a row
  auto stopping = [&] { return abandon.load() || (settings.stop != nullptr && settings.stop->load()); };

  const std::size_t threadCount = ThreadsFor(total, settings.threads);
  int running = static_cast<int>(threadCount);
  WorkerPool::Work work;
  work.task = [&](std::size_t k) {
    CaseResult result = RunCase(caseTexts(k), settings.mode);
    std::lock_guard lock(mutex);
    finished.emplace(k, std::move(result));
    ++finishedCount;
    changed.notify_one();
  };
  work.stop = stopping;
  work.onThreadStart = settings.onWorkerStart;
  work.onThreadDone = [&] {
    std::lock_guard lock(mutex);
    --running;
    changed.notify_one();
  };
  WorkerPool workers(total, threadCount, std::move(work));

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
  workers.Join();
  return summary;
}

StudySummary RunSweep(const StudyPlan& plan, const StudySettings& settings, Shard shard) {
  StudySettings inShard = settings;
  if (settings.onRow) {
    inShard.onRow = [&](std::size_t j, const CaseResult& result) {
      return settings.onRow(shard.GlobalCase(j), result);
    };
  }
  return RunCases(
      shard.CaseCount(plan.caseCount()), [&](std::size_t j) { return plan.CaseTexts(shard.GlobalCase(j)); }, inShard);
}

}  // namespace tarnivel
