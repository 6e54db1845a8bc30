// Study plans: a grid of cases (the axes of --sweep), a list of them
// (--cases), and the shard of a study one process runs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "solver/FieldTexts.h"
#include "solver/MeltParameters.h"

namespace tarnivel {

// A study cannot sensibly hold more cases than this; beyond it the user has
// almost certainly mistyped a COUNT.
inline constexpr long long kMaxCases = 1'000'000;

// The columns of a study beyond the 21 parameters (indices after theirs):
// the melt temperature (deg C) and the material file of a case.  A study with
// a material file has both in its CSV, after the parameters.
inline constexpr int kTemperatureColumn = kParameterCount;
inline constexpr int kMaterialColumn = kParameterCount + 1;
inline constexpr int kDieBodyColumn = kParameterCount + 2;  // a --cases file's die_body column
// A parameter of a case's material law (a tolerance study's), from here on:
// kMeltColumnBase + its MeltParameter.  Named by its key in material files.
inline constexpr int kMeltColumnBase = kParameterCount + 3;
constexpr int MeltColumn(MeltParameter p) { return kMeltColumnBase + static_cast<int>(p); }
// Then the thermal model's parameters (solver/Thermal.h), from this column
// on in the order of FindThermalParameter: a study with a thermal file may
// set or vary them as it does the 21.
inline constexpr int kFirstThermalColumn = kMeltColumnBase + 100;
static_assert(static_cast<int>(MeltParameter::Temperature) < 100);
constexpr bool IsThermalColumn(int column) { return column >= kFirstThermalColumn; }
constexpr bool IsMeltLawColumn(int column) { return column >= kMeltColumnBase && column < kFirstThermalColumn; }
constexpr MeltParameter MeltOfColumn(int column) { return static_cast<MeltParameter>(column - kMeltColumnBase); }

// The name of a plan's column in the CSV: a parameter's, "temperature_C",
// "material", "die_body" or a material law's key ("eta0").
std::string_view ColumnName(int column);

// One --sweep: COUNT evenly spaced values of a parameter (or of the melt
// temperature, kTemperatureColumn) from FROM to TO.
struct SweepAxis {
  int parameter = -1;  // index into kParameters, or kTemperatureColumn
  double from = 0;
  double to = 0;
  int count = 1;
};

// --shard K/N: the K-th of N interleaved slices of a study, cases K-1,
// K-1+N, K-1+2N, ... (0-based) of the whole study.
struct Shard {
  int index = 1;  // K, 1 .. count
  int count = 1;  // N

  std::size_t CaseCount(std::size_t total) const {
    const std::size_t first = static_cast<std::size_t>(index - 1);
    return total <= first ? 0 : (total - first + static_cast<std::size_t>(count) - 1) / static_cast<std::size_t>(count);
  }
  // Case j of the shard in the numbering of the whole study.
  std::size_t GlobalCase(std::size_t j) const {
    return static_cast<std::size_t>(index - 1) + j * static_cast<std::size_t>(count);
  }
};

// More slices than cases a study may have is a slip, not a plan.
inline constexpr long long kMaxShards = kMaxCases;

// "Ain1, TaperGamma, ..., Qin": the parameter names in canonical order.
std::string ParameterNames();

// Why the values of the axis cannot be formed (FROM or TO not finite, or TO -
// FROM beyond the largest double), or empty when they can.
std::string AxisRangeError(const SweepAxis& axis);

// The COUNT texts of one axis, made when needed: a million of them take seconds.  Inner values are rounded to 15
// significant digits when that moves them by a negligible part of the step, so that a range typed in decimals gives the
// decimals the user expects (0.05, not 0.049999999999999996).
// Every value lies between FROM and TO and is finite; the range must pass
// AxisRangeError.
std::string AxisText(const SweepAxis& axis, int k);  // value k of 0 .. count - 1
std::vector<std::string> AxisTexts(const SweepAxis& axis);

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
  // The texts of case k; a plan whose cases change more than texts (a
  // tolerance study of a material's parameters) gives them their materials.
  virtual FieldTexts CaseTexts(std::size_t k) const;
  const FieldTexts& base() const { return base_; }
  // Whether the cases have material files: then the CSV has the columns
  // material and temperature_C.
  bool usesMaterial() const;
  // The cases have a die body: the run's, or their own from a die_body column.
  bool usesDieBody() const;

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

}  // namespace tarnivel
