// Parameter studies: a grid of cases, its CSV rows, and its run through the
// core's case runner.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "BatchOptions.h"
#include "MiscCalcUnit.h"
#include "Study.h"

namespace tarnivel::batch {

// Shortest text that reads back as exactly `value` ("0.1", "33", "1e-07"),
// independent of the C locale.
std::string FormatNumber(double value);

// The COUNT texts of one axis, made when needed: a million of them take seconds.  Inner values are rounded to 15 significant
// digits when that moves them by a negligible part of the step, so that a
// range typed in decimals gives the decimals the user expects (0.05, not
// 0.049999999999999996).
std::string AxisText(const SweepAxis& axis, int k);  // value k of 0 .. count - 1
std::vector<std::string> AxisTexts(const SweepAxis& axis);

// The case runner lives in the core; the batch names it as before.
using tarnivel::CaseResult;
using tarnivel::OutcomeName;
using tarnivel::RunCase;
using SweepSettings = tarnivel::StudySettings;
using SweepSummary = tarnivel::StudySummary;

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

// Runs every case of the plan through RunCases.
SweepSummary RunSweep(const SweepPlan& plan, const SweepSettings& settings);

}  // namespace tarnivel::batch
