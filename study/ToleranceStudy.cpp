#include "study/ToleranceStudy.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "report/MaterialFile.h"
#include "solver/MeltParameters.h"
#include "solver/NumberText.h"
#include "study/CaseMaterial.h"
#include "study/CaseThermal.h"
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

int ToleranceParameterOf(std::string_view name) {
  // The die's parameters first; then the melt temperature and the keys of
  // the material laws, which the material read later must have.
  if (const int k = FindParameter(name); k >= 0) return k;
  if (name == "temperature") return kTemperatureColumn;
  // A thermal file's numbers, which the run's thermal file must have.
  if (const int k = FindThermalParameter(name); k >= 0) return kFirstThermalColumn + k;
  for (int p = static_cast<int>(MeltParameter::Eta0); p < static_cast<int>(MeltParameter::Temperature); ++p) {
    if (MeltParameterName(static_cast<MeltParameter>(p)) == name) return MeltColumn(static_cast<MeltParameter>(p));
  }
  return -1;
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

double StandardNormalDraw(std::uint64_t seed, std::size_t k, int column) {
  // Box-Muller: a standard normal from the column's two uniform streams.
  const std::uint64_t stream = 2 * static_cast<std::uint64_t>(column);
  const double u = Draw(seed, k, stream);
  const double v = Draw(seed, k, stream + 1);
  return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * std::numbers::pi * v);
}

double SampleOffset(const ToleranceSettings& settings, std::size_t t, std::size_t k) {
  const Tolerance& tolerance = settings.tolerances[t];
  // Two streams per parameter, named by the parameter, not by its place on the command line.
  if (settings.distribution == ToleranceDistribution::Uniform) {
    const double u = Draw(settings.seed, k, 2 * static_cast<std::uint64_t>(tolerance.parameter));
    return tolerance.delta * (2.0 * u - 1.0);
  }
  // delta is 3 sigma.
  return tolerance.delta / 3.0 * StandardNormalDraw(settings.seed, k, tolerance.parameter);
}

std::string ToleranceText(const Tolerance& t) {
  const std::string name = t.parameter == kTemperatureColumn ? "temperature" : std::string(ColumnName(t.parameter));
  if (t.relative > 0) return name + " +-" + FormatNumber(100.0 * t.relative) + "%";
  return name + " +-" + FormatNumber(t.delta);
}

namespace {

// Whether a law's table serves a law that differs from it in `p` alone.
bool SharesTable(const MeltLaw& law, MeltParameter p) {
  using P = MeltParameter;
  if (law.kind != LawKind::Cross && law.kind != LawKind::CarreauYasuda) return true;  // no table
  switch (p) {
    case P::Lambda:
    case P::ReferenceC:
    case P::ActivationEnergy:
    case P::C1:
    case P::C2:
      return true;
    case P::Eta0:
      return law.kind == LawKind::Cross || law.etaInf == 0;  // the ratio eta_inf / eta0 is the table's
    default:
      return false;
  }
}

// Why a tolerance of the thermal number `column` cannot be drawn (no
// thermal file, a zone it has not, a text that is not a number), or ""
// with its nominal value; the melt temperature is the inlet's then.
std::string ThermalToleranceProblem(const FieldTexts& base, int column, double& nominal) {
  if (column == kTemperatureColumn) {
    return "the tolerance of temperature: with a thermal model the melt's temperature is the inlet's; name "
           "inlet_temperature_C";
  }
  const std::string name = ColumnNameOf(column);
  if (!base.thermal) return "the tolerance of " + name + " needs a thermal file (--thermal FILE.toml)";
  std::string problem;
  const std::shared_ptr<const ThermalSetup> setup = CaseThermalSetup(base, problem);
  if (!setup) return "the tolerance of " + name + ": " + problem;
  ThermalSetup numbers = *setup;
  const double* value = ThermalParameterOf(numbers, column - kFirstThermalColumn);
  if (value == nullptr) {
    return "the tolerance of " + name + ": the thermal file " + setup->fileName + " has " +
           std::to_string(setup->zones()) + " zones";
  }
  nominal = *value;
  return {};
}

}  // namespace

TolerancePlan::TolerancePlan(FieldTexts base, ToleranceSettings settings)
    : StudyPlan(std::move(base)), settings_(std::move(settings)) {
  std::shared_ptr<const ResolvedMaterial> material;
  double temperatureC = 0;
  for (Tolerance& t : settings_.tolerances) {
    double nominal = 0;
    if (t.parameter < kParameterCount) {
      nominal = TextToFloat(this->base().parameters[t.parameter], '.');
    } else if (IsThermalColumn(t.parameter) || (t.parameter == kTemperatureColumn && this->base().thermal)) {
      if (error_.empty()) error_ = ThermalToleranceProblem(this->base(), t.parameter, nominal);
    } else if (error_.empty()) {
      const std::string name = t.parameter == kTemperatureColumn ? "temperature" : std::string(ColumnName(t.parameter));
      if (!material) {
        if (this->base().material.empty()) {
          error_ = "the tolerance of " + name + " needs a material file";
        } else if (const MaterialFiles::Entry read = MaterialOf(this->base()); !read.material) {
          error_ = read.problem;
        } else {
          std::string problem;
          const std::optional<double> temperature =
              MeltTemperature(read.material->law(), this->base().temperature, problem);
          if (temperature) {
            material = read.material;
            temperatureC = *temperature;
          } else {
            error_ = problem;
          }
        }
      }
      if (material) {
        const MeltLaw& law = material->law();
        const MeltParameter p =
            t.parameter == kTemperatureColumn ? MeltParameter::Temperature : MeltOfColumn(t.parameter);
        const std::vector<MeltParameter> of = MeltParameters(law);
        if (std::find(of.begin(), of.end(), p) == of.end()) {
          std::string names;
          for (const MeltParameter q : of) names += (names.empty() ? "" : ", ") + std::string(MeltParameterName(q));
          error_ = "the tolerance of " + name + ": not a parameter of the material's " +
                   std::string(LawName(law.kind)) + " law";
          if (law.shift.kind != ShiftKind::None) error_ += " and " + std::string(ShiftName(law.shift.kind)) + " shift";
          error_ += " (";
          error_ += names;
          error_ += ")";
        } else {
          nominal = MeltParameterValue(law, temperatureC, p);
          if (p != MeltParameter::Temperature) {
            material_ = material;
            shareTable_ = shareTable_ && SharesTable(law, p);
          }
        }
      }
    }
    if (t.relative > 0) t.delta = t.relative * std::fabs(nominal);
    nominal_.push_back(nominal);
  }
}

FieldTexts TolerancePlan::CaseTexts(std::size_t k) const {
  FieldTexts texts = StudyPlan::CaseTexts(k);
  if (!material_) return texts;
  Material drawn = material_->material();
  for (std::size_t t = 0; t < settings_.tolerances.size(); ++t) {
    const int column = settings_.tolerances[t].parameter;
    if (IsMeltLawColumn(column)) *LawMember(drawn.law, MeltOfColumn(column)) = SampleValue(t, k);
  }
  MaterialFiles::Entry entry;
  if (const std::string problem = CheckMeltLaw(drawn.law); !problem.empty()) {
    entry.problem = texts.material + ": sample " + std::to_string(k + 1) + "'s law: " + problem;
  } else {
    std::shared_ptr<const MeltTable> table;
    if (shareTable_) {
      try {
        table = material_->Table();
      } catch (...) {
        table = nullptr;  // the sample builds its own, and fails as it would
      }
    }
    entry.material = table ? std::make_shared<const ResolvedMaterial>(std::move(drawn), std::move(table))
                           : std::make_shared<const ResolvedMaterial>(std::move(drawn));
  }
  auto files = std::make_shared<MaterialFiles>();
  files->Add(texts.material, std::move(entry));
  texts.materials = std::move(files);
  return texts;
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
