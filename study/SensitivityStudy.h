// Sensitivities and tolerance studies as the front ends run them: the die
// solved in precise mode, its sensitivities, their table and CSV, and the
// Monte Carlo of a tolerance study with its summary.  The batch and the
// Python module both run through here, so their figures agree bit for bit.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "solver/FieldTexts.h"
#include "solver/PreciseSolver.h"
#include "solver/Sensitivity.h"
#include "study/Study.h"
#include "study/ToleranceStudy.h"

namespace tarnivel {

// The die of `texts` solved in precise mode and, when it converged, its
// sensitivities to `parameters` (all of the die's when empty).
struct SolvedSensitivities {
  CaseResult nominal;      // the precise solve's figures, or why it failed
  PreciseOutcome precise;  // how it converged
  std::optional<Sensitivities> sensitivities;
  std::string error;  // empty, or why there are no sensitivities although the die solved

  bool ok() const { return sensitivities.has_value(); }
};
SolvedSensitivities SolveWithSensitivities(const FieldTexts& texts,
                                           const std::vector<SensitivityParameter>& parameters = {});

inline constexpr const char* kSensitivitiesUnavailable =
    "The sensitivities of this die cannot be computed: its Newton system is singular there or a derivative is not "
    "finite.";

// By the size of their effect: |elasticity of U| falling, then |elasticity of
// P1| falling, then in canonical order.
void SortByEffect(std::vector<ParameterSensitivity>& parameters);

// parameter,value,dU_dparameter,dP1_dparameter_Pa,elasticity_U,elasticity_P1
std::string SensitivityCsvHeader();
std::string SensitivityCsvRow(const ParameterSensitivity& s);

// A tolerance study: the nominal die solved with its sensitivities to the
// varied parameters, then every sample through the study runner (all cores),
// then the summary.  `settings.onRow` sees every sample's row in order.
struct ToleranceStudyResult {
  SolvedSensitivities nominal;
  StudySummary study;                       // complete unless stopped
  std::optional<ToleranceSummary> summary;  // when the nominal die solved and the study is complete
};
ToleranceStudyResult RunToleranceStudy(const TolerancePlan& plan, const StudySettings& settings,
                                       std::optional<double> minUniformity);

// The sensitivities a tolerance study's linear estimate uses: the varied
// parameters', in the order of the tolerances.
std::vector<SensitivityParameter> ToleranceParameters(const ToleranceSettings& settings);

// The sample's figures as a case result gives them.
ToleranceSample SampleOf(const CaseResult& result);

}  // namespace tarnivel
