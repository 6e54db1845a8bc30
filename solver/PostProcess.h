// Post-processing: residence times, deviations and uniformity of a converged run.
#pragma once

#include "solver/FloatingPoint.h"
#include "solver/ModelState.h"
#include "solver/Rheology.h"

namespace tarnivel {

// The RMS deviation of values 1 to count from the mean, for any scalar S (a
// dual carries its derivative).
template <Scalar S, typename Values>
S RmsDeviation(int count, const Values& values, S mean) {
  S sum = 0.0;
  for (int k = 1; k <= count; ++k) {
    const S deviation = values[k] - mean;
    sum += deviation * deviation;
  }
  return Sqrt(sum / static_cast<double>(count));
}
inline Real RmsDeviation(int count, const Column& values, Real mean) { return RmsDeviation<Real>(count, values, mean); }

// The evenness of the exit flow from the leak flows DelQ2 of the 100
// intervals: their RMS deviation from their mean (cm3/s), then the uniformity
// 1 - rms / mean; each is stored as soon as it is known.
template <typename S, typename Values>
void ExitEvenness(const Values& DelQ2, S& rms, S& uniformity) {
  S sum = 0.0;
  for (int i = 1; i <= kIntervals; ++i) sum += DelQ2[i];
  const S mean = sum / kIntervals;
  rms = RmsDeviation<S>(kIntervals, DelQ2, mean);
  uniformity = 1.0 - rms / mean;
}

// Residence times, deviations from the uniform share, RMS deviation and uniformity.
void PostProcess(ModelState& state, const RunConstants& run);

}  // namespace tarnivel
