// The flow solver of an end-fed dual-cavity slot die.
//
// Every stage works on a ModelState passed by reference; a run computes, in
// this order: DieGeometry, the RunConstants with InitialPass, InitialEstimate,
// ShootingIteration (MarchingSweep + UpdatePass per trial) and, after
// convergence, PostProcess.  RunSolver does all of it.
//
// Floating-point faults (see FloatingPoint.h) leave every stage as a
// FloatingPointFault at the formula where they happen; the entries written
// before it stay as written.
#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

#include "FloatingPoint.h"
#include "ModelState.h"

namespace tarnivel {

// ---------------------------------------------------------------- parameters

// The 22 texts of a calculation: the 21 parameter texts in canonical order
// and the result file name.
struct FieldTexts {
  std::array<std::string, kParameterCount> parameters;
  std::string resultFileName;

  static FieldTexts Defaults();
};

// Converts and stores the parameters one by one in the window's reading order
// (zone 1, zone 2, Eta0..GammaCr, EtaCr, Rho, Qin, Theta, file name).  A text
// that is not a number throws ConversionError and a fault in EtaCr or Theta
// throws FloatingPointFault; everything stored before stays, everything after
// keeps its previous value.
void ReadDieInput(DieInput& input, const FieldTexts& texts, char decimalSeparator = '.');

// ------------------------------------------------------------------ geometry

double CavityArea1(const DieInput& input, double x);  // cm2 at x cm
double SlotLength1(const DieInput& input, double x);  // cm at x cm

// Geometry columns X, A1, L1, Pe1, Dh1, H1, A2, L2, Pe2, Dh2, H2 of intervals 1 to 100.
void DieGeometry(ModelState& state);

// ----------------------------------------------------------------- rheology

// Working values of one solver run.
struct RunConstants {
  double DelX = 0;        // cm, interval length W / 100
  double GammaAppCr = 0;  // 1/s, apparent shear rate at which a cavity leaves the plateau
};

RunConstants ComputeRunConstants(const DieInput& input);

// Assumed profile (cavity 1 losing Qin / 100 per interval, cavity 2 empty) and
// its shear rates, slot indices and viscosities.
void InitialPass(ModelState& state, const RunConstants& run);

// Leak flows, shear rates, slot indices and viscosities from the swept profile.
void UpdatePass(ModelState& state, const RunConstants& run);

// ---------------------------------------------------------- initial estimate

// Pressure drop (Pa) through a slot of gap h and length l (cm) carrying the
// leak q (cm2/s, per unit width): the inverse of SlotLeak.
double SlotPressureDrop(const DieInput& input, double q, double h, double l);

// P1Guess, P2Guess and station 1 of the profiles.
void InitialEstimate(ModelState& state, const RunConstants& run);

// ---------------------------------------------------------- flow derivatives

// Components 1 to 4 are Q1, P1, Q2, P2; the rest is room for the integrator's
// general interface.  Index 0 is unused so the components keep their numbers.
using StateVector = std::array<double, 11>;
inline constexpr int kStateCapacity = 10;

// A fault inside one of the two guarded evaluations of the flow derivatives
// (the slot-1 leak, the cavity-2 balance): the case cannot be computed.
class GuardedEvaluationFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::string_view kCode001Message = "Sorry, this case does not converge (Code-001) !";
inline constexpr std::string_view kCode002Message = "Sorry, this case does not converge (Code-002) !";
inline constexpr std::string_view kNotConvergedMessage = "Sorry, this case does not converge.";

// Leak per unit width (cm2/s) of the power-law melt with index n through a
// slit of gap h and length l (cm) under the pressure difference d >= 0 (Pa).
Real SlotLeak(const DieInput& input, Real h, Real l, Real n, Real d);

// dQ1/dx, dP1/dx, dQ2/dx, dP2/dx for the state y with the station in
// `context`; x is accepted and not used.  Components 5 to 10 of dydx are left
// alone.  Throws GuardedEvaluationFailure or FloatingPointFault.
void FlowDerivatives(const DieInput& input, const StationContext& context, double x,
                     StateVector y, StateVector& dydx);

// --------------------------------------------------------------- integrator

// One step of the Runge-Kutta-Gill method (the storage-saving form with an
// accumulator), advancing components 1 to n of y from x to x + h.  `system` is
// called as system(x, y, dydx).
template <typename System>
void RungeKuttaGillStep(int n, StateVector& y, double x, double h, System&& system);

// ----------------------------------------------------------- sweep, iteration

// The context the sweep integrates interval i with: station i's geometry,
// cavity viscosities and slot indices.
StationContext ContextOf(const StationTable& table, int i);

// Integrates stations 2 to 101 of Q1, P1, Q2, P2 from station 1.
void MarchingSweep(ModelState& state, const RunConstants& run);

inline constexpr int kMaxOuterCycles = 100;

struct ShootingResult {
  bool converged = false;
  int sweeps = 0;       // trials made, each one marching sweep
  int outerCycles = 0;  // cavity-2 adjustments started, the first cycle included
};

// Adjusts P1[1] and P2[1] until both far-end flows vanish.  Fails after the
// 50th trial of one outer cycle or after kMaxOuterCycles outer cycles.
// `result` is kept up to date as the iteration goes, so it also tells how far
// a run got that ends in an exception.
void ShootingIteration(ModelState& state, const RunConstants& run, ShootingResult& result);

// ---------------------------------------------------------------- solver run

double RmsDeviation(int count, const Column& values, double mean);

// Residence times, deviations from the uniform share, RMS deviation and uniformity.
void PostProcess(ModelState& state, const RunConstants& run);

struct SolverOutcome {
  enum class Status { Converged, NotConverged, GuardedEvaluationFailed };
  Status status = Status::NotConverged;
  std::string message;  // empty when converged
  int sweeps = 0;
  int outerCycles = 0;

  bool converged() const { return status == Status::Converged; }
};

// The whole solver on `state.input`.  Floating-point faults outside the
// guarded evaluations propagate as FloatingPointFault.
SolverOutcome RunSolver(ModelState& state);

}  // namespace tarnivel

#include "RungeKuttaGill.inl"
