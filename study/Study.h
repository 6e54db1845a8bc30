// Many cases, each solved on its own model state, several at a time, with the
// results handed back in case order.  The batch front end's parameter studies
// and the Python module's studies both run through here, so their figures
// agree bit for bit.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "solver/FieldTexts.h"
#include "solver/ModelState.h"
#include "solver/Outcome.h"
#include "solver/PreciseSolver.h"
#include "solver/RunSolver.h"
#include "study/CaseResult.h"
#include "study/StudyPlan.h"

namespace tarnivel {

// Reads the texts into `state` (fresh: all zeros) and runs the solver of
// `mode`; no report file is written.  Failures are the outcome, never an
// exception; the station table keeps what the solver wrote.
CaseResult SolveCase(ModelState& state, const FieldTexts& texts, SolveMode mode = SolveMode::Shooting);

// The figures of the solver's outcome on `state`.
CaseResult CaseResultOf(const SolverOutcome& solved, const ModelState& state);
// The same for a precise run, with its start, Newton steps and diagnostics.
CaseResult CaseResultOf(const PreciseOutcome& solved, const ModelState& state);

// SolveCase on a model state of its own.
CaseResult RunCase(const FieldTexts& texts, SolveMode mode = SolveMode::Shooting);

struct StudySettings {
  int threads = 1;
  SolveMode mode = SolveMode::Shooting;
  // Set from outside (Ctrl-C) to stop: running cases finish, no new one starts.
  const std::atomic<bool>* stop = nullptr;
  // Called on the calling thread, in case order, for every case whose
  // predecessors are all done.  Returning false stops the study.
  std::function<bool(std::size_t k, const CaseResult&)> onRow;
  // Called on the calling thread about ten times a second: cases finished, total.
  std::function<void(std::size_t finished, std::size_t total)> onProgress;
  // Called on each worker thread as it starts (a window lowers the workers'
  // priority there, so that it stays responsive while they fill every core).
  std::function<void()> onWorkerStart;
};

struct StudySummary {
  std::size_t rows = 0;  // rows handed to onRow: cases 0 .. rows - 1
  std::size_t total = 0;
  bool complete() const { return rows == total; }
};

// Runs cases 0 .. count - 1; `caseTexts(k)` gives the texts of case k and is
// called from the worker threads, so it must be safe to call concurrently.
StudySummary RunCases(std::size_t count, const std::function<FieldTexts(std::size_t k)>& caseTexts,
                      const StudySettings& settings);

// Runs the cases of the plan, or of one shard of it, through RunCases;
// onRow gets each case's number in the whole study.
StudySummary RunSweep(const StudyPlan& plan, const StudySettings& settings, Shard shard = {});

}  // namespace tarnivel
