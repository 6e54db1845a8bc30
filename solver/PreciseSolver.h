// Precise mode: the same discrete model as the shooting iteration (100
// intervals, one Runge-Kutta-Gill step each with the coefficients of the
// interval's first station, the same update rules and post-processing), solved
// by multiple shooting with Newton's method.
//
// The unknowns are P1[1], P2[1] and Q1, P1, Q2, P2 at stations 2 to 101
// (Q1[1] = Qin and Q2[1] = 0 are fixed); the equations say that each
// interval's step, with the cavity viscosities that the update rules give for
// the interval's own first station, carries station i to station i + 1, and
// that both far-end flows are zero.  No sweep from station 1 is ever made, so
// the instability of the march across the die (errors in the entrance
// pressure grow by up to 10^11 and more) does not stop the solver.
//
// A result is converged only when it has been checked with the stages of the
// shooting iteration themselves: UpdatePass applied to the profile gives the
// coefficients, and each interval's step from station i with them (ContextOf,
// RungeKuttaGillStep) reproduces station i + 1 to rounding; both far-end flows
// are below 1e-12 of Qin.
#pragma once

#include <string>

#include "solver/ModelState.h"
#include "solver/PreciseCheck.h"
#include "solver/PreciseDiagnostics.h"
#include "solver/RunSolver.h"
#include "solver/SolveMode.h"

namespace tarnivel {

// Where Newton's method converged from.
enum class PreciseStart {
  ShootingProfile,  // the shooting iteration converged; its profile
  AssumedProfile,   // the initial pass's assumed flows at the initial pressure estimates
  Continuation,     // a path of parameters from the default die
};

struct PreciseOutcome {
  // Converged: the checked results are in the state.  NoSolutionFound: every
  // start failed; the message says what was tried.  Code001, Code002: the
  // model cannot be evaluated at the assumed profile (kCode001Message,
  // kCode002Message).  FloatingPointFault: a stage before the solve, or the
  // assumed profile, faults (the fault's message).
  Outcome kind = Outcome::NoSolutionFound;
  std::string message;  // empty when converged
  PreciseStart start = PreciseStart::ShootingProfile;
  int newtonSteps = 0;             // in the solve that converged (all of them along a continuation path)
  int continuationSteps = 0;       // parameter steps taken along the path, failed ones included
  int thermalAlternations = 0;     // the thermal model's flow solves (Thermal.h), 0 without it
  SolverOutcome shooting;          // what the shooting iteration gave on this die
  PreciseDiagnostics diagnostics;  // of the converged result
  PreciseCheck check;              // of the converged result

  bool converged() const { return kind == Outcome::Converged; }
};

// The precise run as the outcome front ends show: its kind and message, and
// the sweeps of the shooting iteration it started with.
SolverOutcome AsSolverOutcome(const PreciseOutcome& outcome);

// The whole precise solve on `state.input`.  When converged, the state holds
// what a converged RunSolver leaves (geometry, profiles, the update pass's
// columns, P1Guess and P2Guess, post-processing results), from the
// self-consistent profile.  Never throws for a failure of the die: every
// failure is the outcome's kind.
//
// With the thermal model (Thermal.h) the flows and the temperatures are
// solved together by alternation: Newton's method solves the flows with the
// temperatures held (their viscosities and slot shifts fixed), the energy
// balance gives the temperatures of those flows, and the two repeat, each
// Newton solve from the last profile, until no temperature changes by more
// than kThermalAgreement of its value.  Why not Newton on the coupled
// system: the temperatures are a linear solve of the flows, and they move
// the viscosities only through the shift, a weak coupling; the alternation
// contracts by a large factor per round (a handful of rounds from the
// shooting iteration's lagged solution), each round a Newton solve that
// starts at its answer to a few digits and mostly takes chord steps, and it
// needs neither the temperatures' derivatives nor a larger band in the
// Jacobian.  The continuation path is not taken with it.
inline constexpr double kThermalAgreement = 1e-12;
// The early rounds' flows, solved loosely (Newton's looseStep): the first
// round's step, the share of the temperatures' relative change a later
// round's step may be, and the step below which a round converges in full.
inline constexpr double kFirstLooseStep = 1e-4;
inline constexpr double kLooseShare = 1e-2;
inline constexpr double kLooseFloor = 1e-9;
inline constexpr int kMaxThermalAlternations = 40;
PreciseOutcome RunPreciseSolver(ModelState& state);

// How a converged run got there: "from the shooting iteration's profile in 2
// Newton steps".
std::string PreciseStartText(const PreciseOutcome& outcome);
// "entrance-pressure error growth across the die 4.58, largest step size x
// stiffness 0.0102 (interval 100)"; without the interval when it is not known.
std::string PreciseDiagnosticsText(const PreciseDiagnostics& diagnostics);
// All of it in one line, with the warning when the steps are too stiff; the
// message when the run did not converge.
std::string DescribePreciseRun(const PreciseOutcome& outcome);

}  // namespace tarnivel
