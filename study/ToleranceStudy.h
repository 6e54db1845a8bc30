// Machining and operating tolerances: a Monte Carlo study of the die with
// some parameters drawn independently around their nominal values, and the
// linear estimate of the same dies from the nominal die's sensitivities.
//
// The draws are reproducible from the seed alone: every draw is a hash of
// (seed, sample, parameter), so sample k is the same die whichever thread,
// process or machine solves it, and however many there are.  A parameter's
// draws do not depend on which other parameters vary with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "solver/FieldTexts.h"
#include "solver/Material.h"
#include "solver/Sensitivity.h"
#include "study/Study.h"
#include "study/StudyPlan.h"

namespace tarnivel {

enum class ToleranceDistribution {
  Uniform,  // uniformly within +-delta
  Normal,   // normally, delta being 3 standard deviations
};
std::string_view DistributionName(ToleranceDistribution distribution);  // "uniform", "normal"
std::optional<ToleranceDistribution> ParseDistribution(std::string_view name);

// One varied parameter: its nominal value +- delta (delta >= 0).  The
// parameter is one of the die's, the melt temperature (kTemperatureColumn) or
// one of the material law's (MeltColumn(p)), these with a material only, or
// a thermal file's number (kFirstThermalColumn + k), with a thermal file only.
struct Tolerance {
  int parameter = -1;   // index into kParameters, kTemperatureColumn or MeltColumn(p)
  double delta = 0;     // absolute; a relative tolerance's is set by the plan from the nominal value
  double relative = 0;  // > 0: given as this share of the nominal value (NAME=5% is 0.05)
};

// The varied parameter a tolerance names: a die's parameter, "temperature"
// (kTemperatureColumn), a thermal file's number (inlet_temperature_C,
// slot_nusselt, cavity_nusselt, wall_C_j: kFirstThermalColumn + its index)
// or a key of the material laws (MeltColumn(p)); -1 for any other name.
int ToleranceParameterOf(std::string_view name);

// "eta0 +-5%" or "H1 +-0.001".
std::string ToleranceText(const Tolerance& tolerance);

struct ToleranceSettings {
  std::vector<Tolerance> tolerances;
  std::size_t samples = 1000;
  std::uint64_t seed = 1;
  ToleranceDistribution distribution = ToleranceDistribution::Uniform;
};

inline constexpr std::size_t kDefaultToleranceSamples = 1000;
inline constexpr std::uint64_t kDefaultToleranceSeed = 1;

// The standard normal draw of a column (a parameter, the temperature or a law
// parameter's) in sample k: Box-Muller from the column's two uniform streams
// of (seed, k), so the same whatever else is drawn beside it.
double StandardNormalDraw(std::uint64_t seed, std::size_t k, int column);

// The offset of tolerance t in sample k (0-based) from the nominal value.
double SampleOffset(const ToleranceSettings& settings, std::size_t t, std::size_t k);

// The dies of the study: the base texts with each varied parameter's text
// replaced by the exact text of its nominal value plus the sample's offset.
// The nominal values are those of the base texts, which must be numbers.
class TolerancePlan : public StudyPlan {
 public:
  // The base texts' material (read with them) gives the nominal values of the
  // temperature and of the law's parameters; a tolerance of a parameter the
  // law does not have, or without a material, is `error()`.
  TolerancePlan(FieldTexts base, ToleranceSettings settings);

  std::size_t caseCount() const override { return settings_.samples; }
  std::vector<int> parameters() const override;
  std::vector<std::string> CaseValues(std::size_t k) const override;
  // With tolerances of the law's parameters each sample has its own
  // material: the base's with the drawn values (its table shared when they
  // only scale the law), under the same path.
  FieldTexts CaseTexts(std::size_t k) const override;
  // Why the tolerances cannot be drawn (a material parameter without a
  // material or of another law); empty when they can.
  const std::string& error() const { return error_; }

  const ToleranceSettings& settings() const { return settings_; }
  double nominal(std::size_t t) const { return nominal_[t]; }
  // Sample k's value of tolerance t, as its text reads back.
  double SampleValue(std::size_t t, std::size_t k) const;

 private:
  ToleranceSettings settings_;
  std::vector<double> nominal_;
  std::shared_ptr<const ResolvedMaterial> material_;  // the base's, when a law parameter is varied
  bool shareTable_ = true;
  std::string error_;
};

// What the study reports of one distribution of dies.
struct ToleranceFigures {
  // Percentiles of the uniformity U (study/Percentile.h) and of the entrance pressure in MPa.
  double uniformityMin = 0;
  double uniformityP1 = 0;
  double uniformityP5 = 0;
  double uniformityP50 = 0;
  double pressureP99 = 0;
  double pressureMax = 0;
  // Dies below the uniformity limit; a die that did not solve counts as below.
  std::size_t below = 0;
};

struct ToleranceSummary {
  std::size_t samples = 0;
  std::size_t solved = 0;       // the percentiles of the Monte Carlo are those of the solved dies
  ToleranceFigures monteCarlo;  // the dies solved one by one
  ToleranceFigures linear;      // the same draws through the nominal die's sensitivities
  std::optional<double> minUniformity;
};

// One sample's figures: `solved` false when its die did not converge.
struct ToleranceSample {
  bool solved = false;
  double uniformity = 0;
  double entrancePressureMPa = 0;
};

// The summary of the samples (in case order, all of them) against the nominal
// die's sensitivities to the varied parameters (in the order of the
// tolerances).
ToleranceSummary SummariseTolerance(const TolerancePlan& plan, const std::vector<ToleranceSample>& samples,
                                    const Sensitivities& nominal, std::optional<double> minUniformity);

}  // namespace tarnivel
