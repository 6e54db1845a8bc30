#include "study/MaterialUncertainty.h"

#include <cmath>

#include "report/MaterialFile.h"
#include "solver/NumberText.h"
#include "study/CaseMaterial.h"
#include "study/CsvText.h"
#include "study/ToleranceStudy.h"

namespace tarnivel {

namespace {

// The key of the law or its shift named `key`, or null.
const MeltKey* FindKey(const MeltLaw& law, const std::string& key) {
  for (const MeltKey& k : LawKeys(law.kind)) {
    if (k.key == key) return &k;
  }
  for (const MeltKey& k : ShiftKeys(law.shift.kind)) {
    if (k.key == key) return &k;
  }
  return nullptr;
}

// The lower triangle L of a symmetric matrix A = L L' (row by row, n x n);
// empty when A is not positive definite.
std::vector<double> Cholesky(const std::vector<double>& a, std::size_t n) {
  std::vector<double> l(n * n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j <= i; ++j) {
      double sum = a[i * n + j];
      for (std::size_t k = 0; k < j; ++k) sum -= l[i * n + k] * l[j * n + k];
      if (i == j) {
        if (!(sum > 0.0) || !std::isfinite(sum)) return {};
        l[i * n + i] = std::sqrt(sum);
      } else {
        l[i * n + j] = sum / l[j * n + j];
      }
    }
  }
  return l;
}

// sqrt(g' Sigma g) for the gradient g (n entries) and Sigma row by row.
double Spread(const std::vector<double>& g, const std::vector<double>& sigma) {
  const std::size_t n = g.size();
  double variance = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) variance += g[i] * sigma[i * n + j] * g[j];
  }
  return std::sqrt(std::max(variance, 0.0));
}

}  // namespace

MaterialUncertaintyPlan::MaterialUncertaintyPlan(FieldTexts base, std::size_t samples, std::uint64_t seed)
    : StudyPlan(std::move(base)), samples_(samples), seed_(seed) {
  if (this->base().material.empty()) {
    error_ = "the uncertainty of the material's fit needs a material file";
    return;
  }
  const MaterialFiles::Entry read = MaterialOf(this->base());
  if (!read.material) {
    error_ = read.problem;
    return;
  }
  const Material& material = read.material->material();
  if (!material.fitCovariance || material.fitCovariance->parameters.empty()) {
    error_ = this->base().material +
             ": the material has no covariance of its fitted parameters (the [fit] table's parameters and "
             "covariance, which tarnivel-fit writes)";
    return;
  }
  const FitCovariance& fit = *material.fitCovariance;
  const std::size_t n = fit.parameters.size();
  for (const std::string& key : fit.parameters) {
    const MeltKey* k = FindKey(material.law, key);
    if (k == nullptr) {  // the reader refuses such a file; a hand-built material may still hold one
      error_ = this->base().material + ": the covariance names " + key + ", not a parameter of the law";
      return;
    }
    fitted_.push_back({k->parameter, MeltParameterValue(material.law, 0.0, k->parameter), k->fit == FitAs::Logarithm});
  }
  covariance_ = fit.covariance;
  material_ = read.material;
  if (samples_ == 0) return;
  // Sigma_x_ij = Sigma_ij / (d_i d_j), d = v for a logarithm, 1 otherwise.
  std::vector<double> transformed(n * n);
  for (std::size_t i = 0; i < n; ++i) {
    const double di = fitted_[i].logarithm ? fitted_[i].value : 1.0;
    for (std::size_t j = 0; j < n; ++j) {
      const double dj = fitted_[j].logarithm ? fitted_[j].value : 1.0;
      transformed[i * n + j] = covariance_[i * n + j] / di / dj;
    }
  }
  cholesky_ = Cholesky(transformed, n);
  if (cholesky_.empty()) {
    error_ = this->base().material +
             ": the covariance of the fitted parameters is not positive definite: no law can "
             "be drawn from it";
  }
}

std::vector<int> MaterialUncertaintyPlan::parameters() const {
  std::vector<int> columns;
  for (const FittedParameter& p : fitted_) columns.push_back(MeltColumn(p.parameter));
  return columns;
}

std::vector<double> MaterialUncertaintyPlan::SampleValues(std::size_t k) const {
  const std::size_t n = fitted_.size();
  std::vector<double> z;
  for (const FittedParameter& p : fitted_) z.push_back(StandardNormalDraw(seed_, k, MeltColumn(p.parameter)));
  std::vector<double> values;
  for (std::size_t i = 0; i < n; ++i) {
    double offset = 0.0;
    for (std::size_t j = 0; j <= i; ++j) offset += cholesky_[i * n + j] * z[j];
    const FittedParameter& p = fitted_[i];
    values.push_back(p.logarithm ? std::exp(std::log(p.value) + offset) : p.value + offset);
  }
  return values;
}

std::vector<std::string> MaterialUncertaintyPlan::CaseValues(std::size_t k) const {
  std::vector<std::string> texts;
  for (const double v : SampleValues(k)) texts.push_back(FormatNumber(v));
  return texts;
}

FieldTexts MaterialUncertaintyPlan::CaseTexts(std::size_t k) const {
  FieldTexts texts = StudyPlan::CaseTexts(k);
  Material drawn = material_->material();
  const std::vector<double> values = SampleValues(k);
  for (std::size_t i = 0; i < fitted_.size(); ++i) *LawMember(drawn.law, fitted_[i].parameter) = values[i];
  MaterialFiles::Entry entry;
  if (const std::string problem = CheckMeltLaw(drawn.law); !problem.empty()) {
    entry.problem = texts.material + ": sample " + std::to_string(k + 1) + "'s law: " + problem;
  } else {
    entry.material = std::make_shared<const ResolvedMaterial>(std::move(drawn));
  }
  auto files = std::make_shared<MaterialFiles>();
  files->Add(texts.material, std::move(entry));
  texts.materials = std::move(files);
  return texts;
}

UncertaintyFigures LinearUncertainty(const MaterialUncertaintyPlan& plan, const Sensitivities& nominal) {
  std::vector<double> gU;
  std::vector<double> gP;
  for (const ParameterSensitivity& s : nominal.parameters) {
    gU.push_back(s.dU);
    gP.push_back(s.dP1);
  }
  UncertaintyFigures f;
  f.uniformity = nominal.uniformity;
  f.uniformitySigma = Spread(gU, plan.covariance());
  f.pressureMPa = nominal.entrancePressurePa / 1000000.0;
  f.pressureSigmaMPa = Spread(gP, plan.covariance()) / 1000000.0;
  return f;
}

namespace {

// The mean and the sample standard deviation (n - 1) of `values`, n >= 2.
std::pair<double, double> MeanAndSigma(const std::vector<double>& values) {
  double sum = 0.0;
  for (const double v : values) sum += v;
  const double mean = sum / static_cast<double>(values.size());
  double squares = 0.0;
  for (const double v : values) squares += (v - mean) * (v - mean);
  return {mean, std::sqrt(squares / static_cast<double>(values.size() - 1))};
}

}  // namespace

MaterialUncertaintyResult RunMaterialUncertainty(const MaterialUncertaintyPlan& plan, const StudySettings& settings) {
  MaterialUncertaintyResult result;
  std::vector<SensitivityParameter> parameters;
  for (const FittedParameter& p : plan.fitted()) parameters.push_back(SensitivityParameter::OfMelt(p.parameter));
  result.nominal = SolveWithSensitivities(plan.base(), parameters);
  if (!result.nominal.ok()) return result;
  result.linear = LinearUncertainty(plan, *result.nominal.sensitivities);
  if (plan.caseCount() == 0) return result;

  std::vector<double> u;
  std::vector<double> p;
  StudySettings collecting = settings;
  collecting.onRow = [&](std::size_t k, const CaseResult& row) {
    if (row.outcome == Outcome::Converged) {
      u.push_back(row.uniformity);
      p.push_back(row.entrancePressureMPa);
    }
    return !settings.onRow || settings.onRow(k, row);
  };
  result.study = RunSweep(plan, collecting);
  result.solved = u.size();
  if (result.study.complete() && u.size() >= 2) {
    UncertaintyFigures mc;
    std::tie(mc.uniformity, mc.uniformitySigma) = MeanAndSigma(u);
    std::tie(mc.pressureMPa, mc.pressureSigmaMPa) = MeanAndSigma(p);
    result.monteCarlo = mc;
  }
  return result;
}

}  // namespace tarnivel
