// Parameter studies: a grid of cases, each solved on its own model state,
// several at a time, with the results handed back in case order.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "BatchOptions.h"
#include "FieldTexts.h"
#include "RunSolver.h"

namespace tarnivel::batch {

// Shortest text that reads back as exactly `value` ("0.1", "33", "1e-07"),
// independent of the C locale.
std::string FormatNumber(double value);

// Why the values of the axis cannot be formed (FROM or TO not finite, or TO -
// FROM beyond the largest double), or empty when they can.
std::string AxisRangeError(const SweepAxis& axis);

// `text` with its control bytes written out: NUL as \0, the others as \xHH
// (\x1b for ESC).  Other bytes, UTF-8 included, stay as they are.
std::string EscapeControlBytes(std::string_view text);

// The COUNT texts of one axis, made when needed: a million of them take seconds.  Inner values are rounded to 15 significant
// digits when that moves them by a negligible part of the step, so that a
// range typed in decimals gives the decimals the user expects (0.05, not
// 0.049999999999999996).
// Every value lies between FROM and TO and is finite; the range must pass
// AxisRangeError.
std::string AxisText(const SweepAxis& axis, int k);  // value k of 0 .. count - 1
std::vector<std::string> AxisTexts(const SweepAxis& axis);

struct CaseResult {
  using Outcome = SolverOutcome::Kind;
  Outcome outcome = Outcome::NotConverged;
  int sweeps = -1;  // -1: the solver did not say (it failed before or during the first sweep)
  double entrancePressureMPa = 0;  // the four figures are set only when converged
  double uniformity = 0;
  double qDiff2Min = 0;
  double qDiff2Max = 0;
  std::string message;  // the program's message when the case failed
};

std::string_view OutcomeName(CaseResult::Outcome outcome);

// Reads the texts into a fresh model state and runs the solver: no report
// file is written.  Faults become the outcome, never an exception.
CaseResult RunCase(const FieldTexts& texts);

// The cases of a study: the base texts with the swept parameters replaced.
// Case k (0-based) counts through the grid like a number whose first axis is
// the most significant digit.
class SweepPlan {
 public:
  SweepPlan(FieldTexts base, std::vector<SweepAxis> axes);

  std::size_t caseCount() const { return caseCount_; }
  const std::vector<SweepAxis>& axes() const { return axes_; }
  // The value texts of case k, one per axis.
  std::vector<std::string> CaseValues(std::size_t k) const;
  FieldTexts CaseTexts(std::size_t k) const;

 private:
  FieldTexts base_;
  std::vector<SweepAxis> axes_;
  std::size_t caseCount_ = 1;
};

std::string CsvHeader(const SweepPlan& plan);
std::string CsvRow(const SweepPlan& plan, std::size_t k, const CaseResult& result);

struct SweepSettings {
  int threads = 1;
  // Set from outside (Ctrl-C) to stop: running cases finish, no new one starts.
  const std::atomic<bool>* stop = nullptr;
  // Called on the calling thread, in case order, for every case whose
  // predecessors are all done.  Returning false stops the study.
  std::function<bool(std::size_t k, const CaseResult&)> onRow;
  // Called on the calling thread about ten times a second: cases finished, total.
  std::function<void(std::size_t finished, std::size_t total)> onProgress;
};

struct SweepSummary {
  std::size_t rows = 0;  // rows handed to onRow: cases 0 .. rows - 1
  bool complete() const { return rows == total; }
  std::size_t total = 0;
};

SweepSummary RunSweep(const SweepPlan& plan, const SweepSettings& settings);

}  // namespace tarnivel::batch
