// tarnivel-batch --sensitivity and --tolerance: the derivatives of the solved
// die with respect to its parameters, and the Monte Carlo of a die machined
// and run within tolerances beside its linear estimate.
#pragma once

#include <string>

#include "cli/BatchRun.h"
#include "study/MaterialUncertainty.h"
#include "study/SensitivityStudy.h"

namespace tarnivel::batch {

// The table printed by --sensitivity, parameters in the order given.
std::string SensitivityTable(const Sensitivities& sensitivities);

// The summary printed by --tolerance.
std::string ToleranceReport(const TolerancePlan& plan, SolveMode mode, const ToleranceStudyResult& result);

int RunSensitivity(const Options& options, const FieldTexts& base, BatchIo& io);
int RunTolerance(const Options& options, const FieldTexts& base, BatchIo& io);
// --material-uncertainty: U and P1 with the spread the material's fit leaves
// them, linearly and (with --samples) by a Monte Carlo of drawn laws.
std::string MaterialUncertaintyReport(const MaterialUncertaintyPlan& plan, SolveMode mode,
                                      const MaterialUncertaintyResult& result);
int RunMaterialUncertainty(const Options& options, const FieldTexts& base, BatchIo& io);

}  // namespace tarnivel::batch
