// The precise mode's entry point: the starts tried in turn (the shooting
// iteration's profile, the assumed profile, a path of parameters), and the
// texts that describe a run.  The parts are filed by job: the system of
// equations (NewtonSystem.h), Newton's method (NewtonIteration.h), the check
// of a result (PreciseCheck.h), its diagnostics (PreciseDiagnostics.h) and the
// continuation (Continuation.h).
#include "solver/PreciseSolver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "solver/Continuation.h"
#include "solver/Messages.h"
#include "solver/NewtonIteration.h"
#include "solver/NewtonSystem.h"
#include "solver/PostProcess.h"
#include "solver/PreciseDiagnostics.h"
#include "solver/Thermal.h"

namespace tarnivel {

namespace {

using precise::AssumedProfile;
using precise::Diagnose;
using precise::FollowPath;
using precise::kUnknowns;
using precise::Newton;
using precise::Path;
using precise::Prepare;
using precise::PreparedFrom;
using precise::ProfileOf;
using precise::Residual;
using precise::Solution;

// Runs `step`; its failure, if any, as the outcome.
template <typename F>
bool Faulted(F&& step, PreciseOutcome& out) {
  std::optional<StageFailure> failed = FailureOf(step);
  if (!failed) return false;
  out.kind = failed->outcome;
  out.message = std::move(failed->message);
  return true;
}

std::string NoSolutionMessage(bool fromShooting, const Path& path) {
  std::string text = std::string(kNoSolutionFoundMessage) + " Newton's method did not converge from ";
  text += fromShooting ? "the shooting iteration's profile nor from the assumed profile" : "the assumed profile";
  char along[160];
  if (path.steps == 0) {
    std::snprintf(along, sizeof along, ", and the default die could not start a path of parameters.");
  } else {
    std::snprintf(along, sizeof along,
                  ", and the path of parameters from the default die stopped %.0f %% of the way after %d steps.",
                  100.0 * path.fraction, path.steps);
  }
  return text + along;
}

// The checked solution into the caller's state, with its post-processing and diagnostics.
PreciseOutcome Finished(ModelState& state, Solution& solved, PreciseStart start, PreciseOutcome out) {
  out.start = start;
  out.check = solved.newton.check;
  if (out.newtonSteps == 0) out.newtonSteps = solved.newton.steps;
  if (Faulted([&] { PostProcess(solved.die.state, solved.die.run); }, out)) return out;
  if (Faulted([&] { out.diagnostics = Diagnose(solved.die, solved.profile, solved.newton.B); }, out)) return out;
  state = std::move(solved.die.state);
  out.kind = Outcome::Converged;
  out.message.clear();
  return out;
}

// Newton's method from solved.profile, alternated with the energy balance
// until the temperatures agree (see PreciseSolver.h); without the thermal
// model Newton's method alone.  A failure of the energy balance (an exit
// inflow, a fault) is the outcome's; false then and when Newton's method
// does not converge.
bool SolveFlows(Solution& solved, PreciseOutcome& out) {
  if (!solved.die.state.input.thermal) {
    solved.newton = Newton(solved.die, solved.profile);
    return solved.newton.converged;
  }
  int steps = 0;
  precise::KeptJacobian kept;
  // A round whose temperatures are still moving solves its flows only as
  // finely as the next round's balance can use: to a step (scaled unknowns)
  // of kLooseShare of the temperatures' last relative change.  Once they agree,
  // one more round converges in full and is checked, so the solution is the
  // same self-consistent one; the early rounds' chord steps to rounding were
  // most of the thermal solve's cost.
  double looseStep = kFirstLooseStep;
  for (int round = 1; round <= kMaxThermalAlternations; ++round) {
    out.thermalAlternations = round;
    solved.newton = Newton(solved.die, solved.profile, &kept, looseStep);
    steps += solved.newton.steps;
    solved.newton.steps = steps;
    if (!solved.newton.converged) return false;
    // Newton left the profile and its update pass in the state.
    double change = 0;
    if (Faulted([&] { change = ThermalUpdate(solved.die.state, solved.die.run); }, out)) return false;
    double hottest = 0;
    for (int i = 1; i <= kIntervals; ++i) {
      hottest = std::max(
          {hottest, std::abs(solved.die.state.heat.cavity1[i].v), std::abs(solved.die.state.heat.cavity2[i].v)});
    }
    if (change <= kThermalAgreement * hottest) {
      if (!solved.newton.loose) return true;
      looseStep = 0.0;
      continue;
    }
    looseStep = hottest > 0.0 ? kLooseShare * change / hottest : 0.0;  // (a melt at 0 C: every round in full)
    if (looseStep < kLooseFloor) looseStep = 0.0;
  }
  solved.newton.converged = false;
  return false;
}

}  // namespace

// Newton's method from the assumed profile alone: converged, or nothing (the
// outcome of a fault or a miss is not kept; the usual order tries again).
std::optional<PreciseOutcome> FromAssumedProfile(ModelState& state) {
  PreciseOutcome out;
  Solution solved;
  solved.die.state.input = state.input;
  if (Faulted([&] { Prepare(solved.die); }, out)) return std::nullopt;
  solved.profile = AssumedProfile(solved.die);
  std::vector<double> r(kUnknowns);
  if (Faulted([&] { Residual(solved.die, solved.profile, r); }, out)) return std::nullopt;
  // With the thermal model, alternated with the temperatures as every start is.
  if (!SolveFlows(solved, out)) return std::nullopt;
  return Finished(state, solved, PreciseStart::AssumedProfile, out);
}

PreciseOutcome RunPreciseSolver(ModelState& state) {
  // A general melt law's cavity viscosity follows the profile of the sweep
  // before, so the shooting iteration needs three to five times the sweeps of
  // the die's own law (75 against 22 for the worked example's LDPE); Newton's
  // method from the assumed profile needs no sweep and converges in 9 to 17
  // steps on such melts, a third of the time.  The die's own law keeps the
  // shooting start, on which every output without a material was made.
  if (GeneralMelt(state.input) != nullptr) {
    if (std::optional<PreciseOutcome> assumed = FromAssumedProfile(state)) {
      if (assumed->converged()) return *assumed;
    }
  }
  PreciseOutcome out;
  ModelState shot;
  shot.input = state.input;
  out.shooting = RunSolver(shot);

  Solution solved;
  if (out.shooting.converged()) {
    solved.die = PreparedFrom(shot);
    solved.profile = ProfileOf(shot.table);
    if (SolveFlows(solved, out)) return Finished(state, solved, PreciseStart::ShootingProfile, out);
    if (out.kind != Outcome::NoSolutionFound) return out;
  }
  if (!out.shooting.converged()) {
    solved.die.state.input = state.input;
    if (Faulted([&] { Prepare(solved.die); }, out)) return out;
  }
  // An input on which the model cannot even be evaluated at the assumed
  // profile (a zero slot length, say) is a fault of the input, not a die
  // without a solution.
  solved.profile = AssumedProfile(solved.die);
  std::vector<double> r(kUnknowns);
  if (Faulted([&] { Residual(solved.die, solved.profile, r); }, out)) return out;
  if (SolveFlows(solved, out)) return Finished(state, solved, PreciseStart::AssumedProfile, out);
  if (out.kind != Outcome::NoSolutionFound) return out;
  if (state.input.thermal) {
    out.message = std::string(kNoSolutionFoundMessage) +
                  " Newton's method alternated with the temperatures did not converge from " +
                  (out.shooting.converged() ? "the shooting iteration's profile nor from " : "") +
                  "the assumed profile; the thermal model takes no path of parameters.";
    return out;
  }

  Path path;
  std::optional<Solution> continued = FollowPath(state.input, path);
  out.continuationSteps = path.steps;
  if (continued) {
    out.newtonSteps = path.newtonSteps;
    return Finished(state, *continued, PreciseStart::Continuation, out);
  }
  out.kind = Outcome::NoSolutionFound;
  out.message = NoSolutionMessage(out.shooting.converged(), path);
  return out;
}

SolverOutcome AsSolverOutcome(const PreciseOutcome& outcome) {
  SolverOutcome solver;
  solver.kind = outcome.kind;
  solver.message = outcome.message;
  solver.sweeps = outcome.shooting.sweeps;
  solver.outerCycles = outcome.shooting.outerCycles;
  return solver;
}

std::string PreciseStartText(const PreciseOutcome& outcome) {
  static constexpr const char* kStarts[] = {"the shooting iteration's profile", "the assumed profile",
                                            "the default die along a path of parameters"};
  return std::string("from ") + kStarts[static_cast<int>(outcome.start)] + " in " +
         std::to_string(outcome.newtonSteps) + " Newton steps";
}

std::string PreciseDiagnosticsText(const PreciseDiagnostics& diagnostics) {
  char text[200];
  std::snprintf(text, sizeof text,
                "entrance-pressure error growth across the die %.3g, largest step size x stiffness %.3g",
                diagnostics.growthFactor, diagnostics.maxStepStiffness);
  std::string words = text;
  if (diagnostics.stiffestInterval > 0) words += " (interval " + std::to_string(diagnostics.stiffestInterval) + ")";
  return words;
}

std::string DescribePreciseRun(const PreciseOutcome& outcome) {
  if (!outcome.converged()) return outcome.message;
  std::string description = "converged " + PreciseStartText(outcome);
  if (outcome.thermalAlternations > 0) {
    description += " (" + std::to_string(outcome.thermalAlternations) + " solves alternated with the temperatures)";
  }
  description += "; " + PreciseDiagnosticsText(outcome.diagnostics);
  if (outcome.diagnostics.discretisationUnreliable()) description += "; " + std::string(kUnreliableFarEndWarning);
  return description;
}

}  // namespace tarnivel
