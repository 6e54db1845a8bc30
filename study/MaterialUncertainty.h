// The resin's share of the uncertainty in the die's answer.  A fitted law's
// parameters are known to within the fit's covariance (the material's [fit]
// table: `parameters` and `covariance`, each parameter in its own unit), and
// the die's uniformity U and entrance pressure P1 inherit it.
//
// Linear estimate.  With v the fitted parameters (in their units), Sigma their
// covariance and g = dU/dv the die's sensitivities to them (1/unit),
//
//     sigma_U^2 = g' Sigma g = sum_i sum_j g_i Sigma_ij g_j,
//
// and likewise sigma_P1^2 (Pa^2) with dP1/dv (Pa/unit).  It is the same in the
// fitted transforms x (v itself, or ln v for a parameter the fit takes as its
// logarithm): there the gradient is d_i g_i and the covariance
// Sigma_ij / (d_i d_j), with d = v for a logarithm and 1 otherwise.
//
// Monte Carlo.  The fit's distribution is the normal one in its transforms:
//
//     x = x^ + L z,   L L' = Sigma_x (Cholesky),   z_i standard normals,
//     v_i = exp(x_i) for a logarithm, x_i otherwise,
//
// so a log-fitted parameter is lognormal and stays positive.  z_i of sample k
// is the tolerance study's normal draw of (seed, k, the parameter's column),
// so sample k is the same law on any thread, process or machine.  The figures
// are the mean and the sample standard deviation (n - 1) of the solved dies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "solver/FieldTexts.h"
#include "solver/Material.h"
#include "solver/MeltParameters.h"
#include "study/SensitivityStudy.h"
#include "study/StudyPlan.h"

namespace tarnivel {

// One parameter of the fit's covariance.
struct FittedParameter {
  MeltParameter parameter = MeltParameter::None;
  double value = 0;        // the material's, in its unit
  bool logarithm = false;  // fitted as ln v
};

// The laws of a Monte Carlo drawn from the fit's distribution (none for the
// linear estimate alone), each sample the base texts with the drawn law.
class MaterialUncertaintyPlan : public StudyPlan {
 public:
  // The base texts' material (read with them) must carry a covariance;
  // otherwise, or when a Monte Carlo is asked of a covariance that is not
  // positive definite, `error()` says why.
  MaterialUncertaintyPlan(FieldTexts base, std::size_t samples, std::uint64_t seed);

  std::size_t caseCount() const override { return samples_; }
  std::vector<int> parameters() const override;  // MeltColumn of each fitted parameter
  std::vector<std::string> CaseValues(std::size_t k) const override;
  FieldTexts CaseTexts(std::size_t k) const override;
  const std::string& error() const { return error_; }

  const std::vector<FittedParameter>& fitted() const { return fitted_; }
  const std::vector<double>& covariance() const { return covariance_; }  // row by row, in the units
  std::uint64_t seed() const { return seed_; }
  // Sample k's values of the fitted parameters, in their order.
  std::vector<double> SampleValues(std::size_t k) const;

 private:
  std::size_t samples_ = 0;
  std::uint64_t seed_ = 1;
  std::vector<FittedParameter> fitted_;
  std::vector<double> covariance_;
  std::vector<double> cholesky_;  // L of Sigma_x, row by row, lower triangle
  std::shared_ptr<const ResolvedMaterial> material_;
  std::string error_;
};

// U and P1 with one standard deviation each.
struct UncertaintyFigures {
  double uniformity = 0;
  double uniformitySigma = 0;
  double pressureMPa = 0;
  double pressureSigmaMPa = 0;
};

// The linear estimate: the nominal die's figures and sqrt(g' Sigma g).
// `nominal` holds the sensitivities to the plan's fitted parameters, in order.
UncertaintyFigures LinearUncertainty(const MaterialUncertaintyPlan& plan, const Sensitivities& nominal);

struct MaterialUncertaintyResult {
  SolvedSensitivities nominal;
  UncertaintyFigures linear;
  StudySummary study;                            // the Monte Carlo's, complete unless stopped
  std::optional<UncertaintyFigures> monteCarlo;  // when samples were drawn and at least two solved
  std::size_t solved = 0;                        // of the samples
};

// The nominal die with its sensitivities to the fitted parameters, the
// linear estimate, then (with samples) every drawn law through the study
// runner.  `settings.onRow` sees every sample's row in order.
MaterialUncertaintyResult RunMaterialUncertainty(const MaterialUncertaintyPlan& plan, const StudySettings& settings);

}  // namespace tarnivel
