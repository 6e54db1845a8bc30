// What a solved case gives its row of a study (study/CaseRow.h), an
// optimiser's evaluation and the Python module's tables.
#pragma once

#include <array>
#include <string>

#include "solver/Outcome.h"

namespace tarnivel {

struct CaseResult {
  Outcome outcome = Outcome::NotConverged;  // never FileCanNotOpen nor WriteError: a case writes no report
  int sweeps = -1;                          // -1: the solver did not say (it failed before or during the first sweep)
  double entrancePressureMPa = 0;           // the four figures are set only when converged
  double uniformity = 0;
  double qDiff2Min = 0;  // smallest and largest deviation of the exit flow from uniform, in %
  double qDiff2Max = 0;
  double slot2ShearRateMax = 0;  // 1/s, the largest shear rate in slot 2 (SR_S2)
  std::string message;           // the program's message when the case failed
  // With a material: where the die runs outside the data its law was fitted
  // to and which values look like a slip of unit (study/MeltWarnings.h),
  // "; " between them; empty without a material or without a doubt.
  std::string warnings;
  // Precise mode only, set when converged: how it got there and its diagnostics.
  std::string preciseStart;  // "shooting", "assumed" or "path" (PreciseStart)
  int newtonSteps = 0;
  double growthFactor = 0;
  double maxStepStiffness = 0;
  // With a die body: its file as the case named it, and, set when converged,
  // each slot's largest opening (um) over stations 1-100.
  std::string dieBody;
  std::array<double, 2> maxOpeningUm{};
  // With a thermal model, set when converged: the exit temperatures' mean
  // weighted by the exit flows, lowest and highest (deg C).
  double exitMeanC = 0;
  double exitMinC = 0;
  double exitMaxC = 0;

  bool converged() const { return outcome == Outcome::Converged; }
};

}  // namespace tarnivel
