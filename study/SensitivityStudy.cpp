#include "study/SensitivityStudy.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "solver/ModelState.h"
#include "study/CaseMaterial.h"
#include "study/CaseThermal.h"
#include "study/CsvText.h"
#include "study/MeltWarnings.h"

namespace tarnivel {

SolvedSensitivities SolveWithSensitivities(const FieldTexts& texts,
                                           const std::vector<SensitivityParameter>& parameters) {
  SolvedSensitivities solved;
  auto state = std::make_unique<ModelState>();
  // A case's input: the material, and the thermal model at its inlet temperature.
  const std::optional<SolverOutcome> unread = ReadCaseInput(state->input, texts, '.');
  if (unread) {
    solved.nominal = CaseResultOf(*unread, *state);
    solved.nominal.warnings = WarningsText(CaseWarnings(texts, nullptr));
    return solved;
  }
  solved.precise = RunPreciseSolver(*state);
  solved.nominal = CaseResultOf(solved.precise, *state);
  if (solved.nominal.outcome == Outcome::FloatingPointFault) {
    solved.nominal.message = WithMeltNamed(solved.nominal.message, texts);
  }
  solved.nominal.warnings = WarningsText(CaseWarnings(texts, solved.precise.converged() ? state.get() : nullptr));
  if (!solved.precise.converged()) {
    NameTheMelt(solved.nominal.message, texts, false);
    return solved;
  }
  solved.sensitivities = DieSensitivities(*state, parameters.empty() ? SensitivityParameters(*state) : parameters);
  if (!solved.sensitivities) solved.error = kSensitivitiesUnavailable;
  return solved;
}

void SortByEffect(std::vector<ParameterSensitivity>& parameters) {
  std::stable_sort(parameters.begin(), parameters.end(),
                   [](const ParameterSensitivity& a, const ParameterSensitivity& b) {
                     if (std::abs(a.elasticityU) != std::abs(b.elasticityU))
                       return std::abs(a.elasticityU) > std::abs(b.elasticityU);
                     return std::abs(a.elasticityP1) > std::abs(b.elasticityP1);
                   });
}

std::string SensitivityCsvHeader() {
  return "parameter,value,dU_dparameter,dP1_dparameter_Pa,elasticity_U,elasticity_P1\n";
}

std::string SensitivityCsvRow(const ParameterSensitivity& s) {
  return CsvField(s.name) + "," + FormatNumber(s.value) + "," + FormatNumber(s.dU) + "," + FormatNumber(s.dP1) + "," +
         FormatNumber(s.elasticityU) + "," + FormatNumber(s.elasticityP1) + "\n";
}

std::vector<SensitivityParameter> ToleranceParameters(const ToleranceSettings& settings) {
  std::vector<SensitivityParameter> parameters;
  for (const Tolerance& t : settings.tolerances) {
    if (t.parameter < kParameterCount) {
      parameters.push_back(SensitivityParameter::OfDie(t.parameter));
    } else if (IsThermalColumn(t.parameter)) {
      parameters.push_back(SensitivityParameter::OfThermal(t.parameter - kFirstThermalColumn));
    } else if (t.parameter == kTemperatureColumn) {
      parameters.push_back(SensitivityParameter::OfMelt(MeltParameter::Temperature));
    } else {
      parameters.push_back(SensitivityParameter::OfMelt(MeltOfColumn(t.parameter)));
    }
  }
  return parameters;
}

ToleranceSample SampleOf(const CaseResult& result) {
  ToleranceSample sample;
  sample.solved = result.outcome == Outcome::Converged;
  if (sample.solved) {
    sample.uniformity = result.uniformity;
    sample.entrancePressureMPa = result.entrancePressureMPa;
  }
  return sample;
}

ToleranceStudyResult RunToleranceStudy(const TolerancePlan& plan, const StudySettings& settings,
                                       std::optional<double> minUniformity) {
  ToleranceStudyResult result;
  result.nominal = SolveWithSensitivities(plan.base(), ToleranceParameters(plan.settings()));
  if (!result.nominal.ok()) return result;

  std::vector<ToleranceSample> samples;
  samples.reserve(plan.caseCount());
  StudySettings collecting = settings;
  collecting.onRow = [&](std::size_t k, const CaseResult& row) {
    samples.push_back(SampleOf(row));
    return !settings.onRow || settings.onRow(k, row);
  };
  result.study = RunSweep(plan, collecting);
  if (result.study.complete()) {
    result.summary = SummariseTolerance(plan, samples, *result.nominal.sensitivities, minUniformity);
  }
  return result;
}

}  // namespace tarnivel
