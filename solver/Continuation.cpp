#include "solver/Continuation.h"

#include <algorithm>
#include <utility>

#include "solver/FieldTexts.h"
#include "solver/RunSolver.h"

namespace tarnivel::precise {

namespace {

constexpr int kMaxContinuationSteps = 400;
constexpr double kFirstPathStep = 0.125;
constexpr double kLargestPathStep = 0.5;
constexpr double kSmallestPathStep = 1.0 / (1 << 14);
constexpr int kEasyNewtonSteps = 4;  // a path step solved in so few steps doubles the next one

// The die a fraction s of the way from `from` to `to`: positive parameters
// move geometrically (a ratio of 10 is ten equal ratios), the others linearly.
// EtaCr and Theta are derived as reading the parameters derives them.
DieInput InputAlongPath(const DieInput& from, const DieInput& to, double s) {
  if (s >= 1.0) return to;
  DieInput in = to;
  for (const ParameterInfo& parameter : kParameters) {
    const Real a = from.*parameter.member;
    const Real b = to.*parameter.member;
    in.*parameter.member = a > 0.0 && b > 0.0 ? a * Power(b / a, s) : a + Real(s) * (b - a);
  }
  in.EtaCr = PlateauViscosity(in);
  in.Theta = CavityInclination(in);
  return in;
}

Profile Scaled(const Die& die, const Profile& p) {
  Profile z = p;
  for (int c = 0; c < kComponents; ++c) {
    for (int s = 1; s <= kStations; ++s) z[c][s] = p[c][s] / die.scale[c];
  }
  return z;
}

Profile Unscaled(const Die& die, const Profile& z) {
  Profile p = z;
  for (int c = 0; c < kComponents; ++c) {
    for (int s = 1; s <= kStations; ++s) p[c][s] = z[c][s] * die.scale[c];
  }
  p[0][1] = die.input().Qin;  // the inlet condition exactly
  p[2][1] = 0.0;
  return p;
}

// The default die solved precisely, from its shooting iteration's profile.
std::optional<Solution> SolvedDefaultDie() {
  ModelState shot;
  ReadDieInput(shot.input, FieldTexts::Defaults());
  if (!RunSolver(shot).converged()) return std::nullopt;
  Solution solved{PreparedFrom(shot), ProfileOf(shot.table), {}};
  solved.newton = Newton(solved.die, solved.profile);
  if (!solved.newton.converged) return std::nullopt;
  return solved;
}

}  // namespace

std::optional<Solution> FollowPath(const DieInput& target, Path& path) {
  std::optional<Solution> solved = SolvedDefaultDie();
  if (!solved) return std::nullopt;
  path.newtonSteps = solved->newton.steps;
  const DieInput from = solved->die.input();
  double ds = kFirstPathStep;
  while (path.steps < kMaxContinuationSteps) {
    ++path.steps;
    const double next = std::min(1.0, path.fraction + ds);
    std::optional<Die> die;
    if (Evaluates([&] { die = PreparedDie(InputAlongPath(from, target, next)); }) && die) {
      // The start from the last solution, scaled to this die before the die moves.
      Profile start = Unscaled(*die, Scaled(solved->die, solved->profile));
      Solution trial{std::move(*die), start, {}};
      trial.newton = Newton(trial.die, trial.profile);
      if (trial.newton.converged) {
        path.newtonSteps += trial.newton.steps;
        path.fraction = next;
        if (trial.newton.steps <= kEasyNewtonSteps) ds = std::min(2.0 * ds, kLargestPathStep);
        solved = std::move(trial);
        if (next >= 1.0) return solved;
        continue;
      }
    }
    ds /= 2.0;
    if (ds < kSmallestPathStep) break;
  }
  return std::nullopt;
}

}  // namespace tarnivel::precise
