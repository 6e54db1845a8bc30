#include "study/ToleranceStudy.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "solver/NumberText.h"
#include "study/CsvText.h"
#include "study/Percentile.h"

namespace tarnivel {

std::string_view DistributionName(ToleranceDistribution distribution) {
  return distribution == ToleranceDistribution::Normal ? "normal" : "uniform";
}

std::optional<ToleranceDistribution> ParseDistribution(std::string_view name) {
  if (name == "uniform") return ToleranceDistribution::Uniform;
  if (name == "normal") return ToleranceDistribution::Normal;
  return std::nullopt;
}

namespace {

// SplitMix64's finaliser: a bijection of 64-bit words whose every output bit
// depends on every input bit.
std::uint64_t Mix(std::uint64_t z) {
  z += 0x9e3779b97f4a7c15ULL;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// Draw `stream` of sample k, uniform in the open interval (0, 1): 53 random
// bits and half a unit, so that neither end (nor log(0)) can occur.
double Draw(std::uint64_t seed, std::size_t k, std::uint64_t stream) {
  const std::uint64_t h = Mix(Mix(Mix(seed) ^ static_cast<std::uint64_t>(k)) ^ stream);
  return (static_cast<double>(h >> 11) + 0.5) * 0x1p-53;
}

}  // namespace

double SampleOffset(const ToleranceSettings& settings, std::size_t t, std::size_t k) {
  const Tolerance& tolerance = settings.tolerances[t];
  // Two streams per parameter, named by the parameter, not by its place on the command line.
  const std::uint64_t stream = 2 * static_cast<std::uint64_t>(tolerance.parameter);
  const double u = Draw(settings.seed, k, stream);
  if (settings.distribution == ToleranceDistribution::Uniform) return tolerance.delta * (2.0 * u - 1.0);
  // Box-Muller: a standard normal from two uniform draws; delta is 3 sigma.
  const double v = Draw(settings.seed, k, stream + 1);
  const double z = std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * std::numbers::pi * v);
  return tolerance.delta / 3.0 * z;
}

TolerancePlan::TolerancePlan(FieldTexts base, ToleranceSettings settings)
    : StudyPlan(std::move(base)), settings_(std::move(settings)) {
  for (const Tolerance& t : settings_.tolerances) {
    nominal_.push_back(TextToFloat(this->base().parameters[t.parameter], '.'));
  }
}

std::vector<int> TolerancePlan::parameters() const {
  std::vector<int> indices;
  for (const Tolerance& t : settings_.tolerances) indices.push_back(t.parameter);
  return indices;
}

double TolerancePlan::SampleValue(std::size_t t, std::size_t k) const {
  return nominal_[t] + SampleOffset(settings_, t, k);
}

std::vector<std::string> TolerancePlan::CaseValues(std::size_t k) const {
  std::vector<std::string> values;
  for (std::size_t t = 0; t < settings_.tolerances.size(); ++t) values.push_back(FormatNumber(SampleValue(t, k)));
  return values;
}

namespace {

ToleranceFigures FiguresOf(std::vector<double> uniformity, std::vector<double> pressure, std::size_t unsolved,
                           std::optional<double> minUniformity) {
  std::sort(uniformity.begin(), uniformity.end());
  std::sort(pressure.begin(), pressure.end());
  ToleranceFigures f;
  f.uniformityMin = SortedPercentile(uniformity, 0.0);
  f.uniformityP1 = SortedPercentile(uniformity, 1.0);
  f.uniformityP5 = SortedPercentile(uniformity, 5.0);
  f.uniformityP50 = SortedPercentile(uniformity, 50.0);
  f.pressureP99 = SortedPercentile(pressure, 99.0);
  f.pressureMax = SortedPercentile(pressure, 100.0);
  if (minUniformity) {
    f.below =
        unsolved + static_cast<std::size_t>(std::lower_bound(uniformity.begin(), uniformity.end(), *minUniformity) -
                                            uniformity.begin());
  }
  return f;
}

}  // namespace

ToleranceSummary SummariseTolerance(const TolerancePlan& plan, const std::vector<ToleranceSample>& samples,
                                    const Sensitivities& nominal, std::optional<double> minUniformity) {
  ToleranceSummary summary;
  summary.samples = samples.size();
  summary.minUniformity = minUniformity;
  std::vector<double> u;
  std::vector<double> p;
  std::vector<double> linearU;
  std::vector<double> linearP;
  const std::size_t varied = plan.settings().tolerances.size();
  for (std::size_t k = 0; k < samples.size(); ++k) {
    if (samples[k].solved) {
      u.push_back(samples[k].uniformity);
      p.push_back(samples[k].entrancePressureMPa);
    }
    // The first-order change from the nominal die, offset by offset, in the
    // order of the tolerances.
    double dU = 0.0;
    double dP = 0.0;
    for (std::size_t t = 0; t < varied; ++t) {
      const double offset = plan.SampleValue(t, k) - plan.nominal(t);
      dU += nominal.parameters[t].dU * offset;
      dP += nominal.parameters[t].dP1 * offset;
    }
    linearU.push_back(nominal.uniformity + dU);
    linearP.push_back((nominal.entrancePressurePa + dP) / 1000000.0);
  }
  summary.solved = u.size();
  summary.monteCarlo = FiguresOf(std::move(u), std::move(p), samples.size() - summary.solved, minUniformity);
  summary.linear = FiguresOf(std::move(linearU), std::move(linearP), 0, minUniformity);
  return summary;
}

}  // namespace tarnivel
