#include "solver/NewtonIteration.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tarnivel::precise {

namespace {

constexpr int kMaxNewtonSteps = 40;
// A Newton step this small (scaled), whose successor would be below the
// rounding level, is taken without a line search and ends the iteration.
constexpr double kFinalStep = 1e-9;
constexpr double kRoundingLevel = 1e-14;
// A full step that leaves at most this fraction of the squared residual norm
// keeps the Jacobian's factors for the next step.
constexpr double kKeptJacobianDecrease = 0.25;
constexpr double kSmallestDamping = 1.0 / (1 << 20);
constexpr double kSufficientDecrease = 1e-4;  // Armijo factor on the squared residual norm

double SumOfSquares(const std::vector<double>& v) {
  double sum = 0.0;
  for (double x : v) sum += x * x;
  return sum;
}

double LargestMagnitude(const std::vector<double>& v) {
  double largest = 0.0;
  for (double x : v) largest = std::max(largest, std::abs(x));
  return largest;
}

}  // namespace

NewtonResult Newton(Die& die, Profile& p, KeptJacobian* kept, double looseStep) {
  NewtonResult result;
  std::vector<double> r(kUnknowns);
  std::vector<double> rTrial(kUnknowns);
  std::vector<double> dx(kUnknowns);
  const JacobianBand band = BandOf(die.run);
  const bool chordStart = kept != nullptr && kept->factors.has_value();
  BandedLinearSystem J = chordStart ? *kept->factors : BandedLinearSystem(kUnknowns, band.below, band.above);
  bool fresh = false;
  const auto linearise = [&] {
    fresh = Evaluates([&] { ResidualAndJacobian(die, p, r, J, result.B); }) && J.Factor();
    return fresh;
  };
  const auto leaveFactors = [&] {
    if (kept == nullptr) return;
    kept->factors = J;
    kept->B = result.B;
  };
  if (chordStart) {
    result.B = kept->B;
    if (!Evaluates([&] { Residual(die, p, r); }) && !linearise()) return result;
  } else if (!linearise()) {
    return result;
  }

  double previousStep = 0.0;
  while (result.steps < kMaxNewtonSteps) {
    ++result.steps;
    for (int k = 0; k < kUnknowns; ++k) dx[k] = -r[k];
    J.Solve(dx);
    // The error left after this step: about its square with a fresh
    // Jacobian, about its size times the last contraction with a kept one.
    const double step = LargestMagnitude(dx);
    const double contraction = fresh ? step : step / previousStep;
    previousStep = step;
    if (looseStep > 0.0 && step <= looseStep) {
      Profile last;
      if (Evaluates([&] {
            last = Moved(die, p, dx, 1.0);
            StatesOfProfile(die, last);
          })) {
        p = last;
        result.converged = true;
        result.loose = true;
        leaveFactors();
        return result;
      }
    }
    if (step <= kFinalStep && step * contraction <= kRoundingLevel) {
      Profile last;
      const bool moved = Evaluates([&] { last = Moved(die, p, dx, 1.0); });
      if (moved && CheckedAgainstStages(die, last, result.B, result.check)) {
        p = last;
        result.converged = true;
        leaveFactors();
        return result;
      }
      if (fresh) return result;  // rounding level reached, and the check still fails
      if (!linearise()) return result;
      continue;
    }
    // Backtracking on the residual.
    const double norm = SumOfSquares(r);
    double taken = 0.0;  // the damping of the accepted step; 0: none accepted
    for (double lambda = 1.0; taken == 0.0 && lambda >= kSmallestDamping; lambda /= 2.0) {
      Profile trial;
      const bool better = Evaluates([&] {
                            trial = Moved(die, p, dx, lambda);
                            Residual(die, trial, rTrial);
                          }) &&
                          SumOfSquares(rTrial) <= (1.0 - kSufficientDecrease * lambda) * norm;
      if (better) {
        p = trial;
        taken = lambda;
      }
    }
    if (taken == 0.0) {
      if (fresh || !linearise()) return result;
      continue;
    }
    const bool keep = taken == 1.0 && SumOfSquares(rTrial) <= kKeptJacobianDecrease * norm;
    r.swap(rTrial);
    if (!keep && !linearise()) return result;
    if (keep) fresh = false;
  }
  return result;
}

}  // namespace tarnivel::precise
