// Parameter studies: a grid of cases or a list of them, their CSV rows, and
// their run, whole or one shard, through the core's case runner.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "BatchOptions.h"
#include "FieldTexts.h"
#include "Study.h"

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

// The COUNT texts of one axis, made when needed: a million of them take seconds.  Inner values are rounded to 15
// significant digits when that moves them by a negligible part of the step, so that a range typed in decimals gives the
// decimals the user expects (0.05, not 0.049999999999999996).
// Every value lies between FROM and TO and is finite; the range must pass
// AxisRangeError.
std::string AxisText(const SweepAxis& axis, int k);  // value k of 0 .. count - 1
std::vector<std::string> AxisTexts(const SweepAxis& axis);

// The case runner lives in the core; the batch names it as before.
using tarnivel::CaseResult;
using tarnivel::OutcomeName;
using tarnivel::RunCase;
using SweepSettings = tarnivel::StudySettings;
using SweepSummary = tarnivel::StudySummary;

// The cases of a study: the base texts with some parameters replaced, the
// same ones in every case.
class StudyPlan {
 public:
  explicit StudyPlan(FieldTexts base) : base_(std::move(base)) {}
  virtual ~StudyPlan() = default;

  virtual std::size_t caseCount() const = 0;
  // The replaced parameters (indices into kParameters), in the order of the CSV columns.
  virtual std::vector<int> parameters() const = 0;
  // The texts of case k (0-based), one per replaced parameter.
  virtual std::vector<std::string> CaseValues(std::size_t k) const = 0;
  FieldTexts CaseTexts(std::size_t k) const;
  const FieldTexts& base() const { return base_; }

 private:
  FieldTexts base_;
};

// A grid: case k counts through it like a number whose first axis is the most
// significant digit.
class SweepPlan : public StudyPlan {
 public:
  SweepPlan(FieldTexts base, std::vector<SweepAxis> axes);

  std::size_t caseCount() const override { return caseCount_; }
  std::vector<int> parameters() const override;
  std::vector<std::string> CaseValues(std::size_t k) const override;
  const std::vector<SweepAxis>& axes() const { return axes_; }

 private:
  std::vector<SweepAxis> axes_;
  std::size_t caseCount_ = 1;
};

// A list of cases, one row of texts each (from --cases FILE.csv).
class CaseListPlan : public StudyPlan {
 public:
  CaseListPlan(FieldTexts base, std::vector<int> parameters, std::vector<std::vector<std::string>> rows);

  std::size_t caseCount() const override { return rows_.size(); }
  std::vector<int> parameters() const override { return parameters_; }
  std::vector<std::string> CaseValues(std::size_t k) const override { return rows_[k]; }

 private:
  std::vector<int> parameters_;
  std::vector<std::vector<std::string>> rows_;
};

// In precise mode, and only then, four diagnostic columns come before message.
std::string CsvHeader(const StudyPlan& plan, SolveMode mode = SolveMode::Shooting);
// Row of case k (0-based, of the whole study; the row says k + 1).
std::string CsvRow(const StudyPlan& plan, std::size_t k, const CaseResult& result,
                   SolveMode mode = SolveMode::Shooting);
// The names of the columns outcome to message, each after a comma: those of
// CsvResultFields, with the precise mode's four before message.
std::string CsvResultHeader(SolveMode mode);
// The columns outcome to message of a row, each after a comma; the four
// figures are those of a converged case, empty when `figures` is null.
// `beforeMessage` (comma-led fields) goes between the figures and the message.
std::string CsvResultFields(std::string_view outcome, int sweeps, const double* figures, std::string_view message,
                            std::string_view beforeMessage = {});
// The four precise-mode columns of a case, each after a comma: its start,
// Newton steps, error growth and step size x stiffness; empty fields unless
// the case converged.
std::string PreciseDiagnosticFields(const CaseResult& result);
// A text as one CSV field, quoted when it holds a comma, quote or line end.
std::string CsvField(std::string_view text);

// Runs the cases of the plan, or of one shard of it, through RunCases;
// onRow gets each case's number in the whole study.
SweepSummary RunSweep(const StudyPlan& plan, const SweepSettings& settings, Shard shard = {});

}  // namespace tarnivel::batch
