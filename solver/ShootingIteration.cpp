// Shooting on the two entrance pressures until both far-end flows vanish.
//
// Both cavities use the same scheme: fixed steps (fractions of the initial
// estimate) until the far-end flow has been seen with both signs, then the
// zero of the straight line through the latest positive and the latest
// non-positive far-end flow.  Cavity 1 is the inner iteration, re-run after
// every change of the cavity-2 pressure.
//
// A Cross or Carreau-Yasuda melt (Melt.h) changes where cavity 1's next
// trial goes, because its cavity viscosities follow the profile one sweep
// late: the far-end flow of a trial then depends on the trials before it, and
// a bracket end measured under viscosities that have since moved misleads
// every interpolation that keeps it.  LaggingCavity1 holds the rules:
//  - every sweep within the tolerance ends the cavity-1 iteration, with the
//    pressure of that sweep (not only one after a sign change);
//  - the next pressure is the zero of the secant through the cycle's last
//    two sweeps, while that secant falls (the flow falls as the pressure
//    rises);
//  - else the bracket's interpolation, the bracket halving a retained end
//    (ShootingBracket's Illinois rule), both cavities;
//  - else, without a sign change, a step by the slope last found (from an
//    earlier cycle), and only without one a fixed step.
// A secant or slope step goes at most as far as the fixed step of its level:
// a secant made nearly flat by the lag would otherwise send the next trial
// to pressures the slots cannot take.
// The trial limits stay the same.
//
// With the thermal model (Thermal.h) the temperatures lag as the cavity
// viscosities do: each update pass is followed by the energy balance of the
// flows just swept, and the next sweep takes the viscosities and slot shifts
// of those temperatures.  A lagging melt's rules above serve it too.  The die's own law runs exactly as above,
// and so does the power law, whose relations are the die's own formulas: it
// reproduces the die's own law in both solving modes.
#include <array>

#include "solver/ShootingIteration.h"

#include "solver/MarchingSweep.h"
#include "solver/Melt.h"
#include "solver/ShootingBracket.h"
#include "solver/Thermal.h"

namespace tarnivel {

namespace {

constexpr int kTrialsPerLevel = 10;
constexpr int kFailLevel = 6;
constexpr std::array<double, kFailLevel> kStepFactor1{0.0, 0.1, 0.01, 0.001, 0.0001, 0.00001};

// Whether the run takes the rules for a lagging viscosity (above).
bool LaggingViscosityRules(const ModelState& state, const RunConstants& run) {
  if (state.input.thermal) return true;
  return run.melt != nullptr && run.melt->law().kind != LawKind::PowerLaw;
}

// Cavity 1's next trial under the rules for a lagging viscosity.
class LaggingCavity1 {
 public:
  // A new cycle: the secant starts again; the slope found is kept.
  void StartCycle() { swept_ = false; }

  // The pressure of the next trial after the sweep at p gave the far-end flow
  // r, already recorded in `bracket`.
  Real Next(const ShootingBracket& bracket, Real p, Real r, Real guess, Real stepFactor) {
    const bool secant = swept_ && r != r_ && p != p_;
    const Real previousR = r_;
    const Real previousP = p_;
    swept_ = true;
    r_ = r;
    p_ = p;
    const Real limit = Abs(guess * stepFactor);
    if (secant) {
      const Real s = (r - previousR) / (p - previousP);
      if (s < 0.0) {
        slope_ = s;
        return p + Limited(-r / s, limit);
      }
    }
    if (bracket.SignChangeSeen()) {
      slope_ = bracket.Slope();
      return bracket.Interpolate();
    }
    if (slope_ < 0.0) return p + Limited(-r / slope_, limit);
    return StepPressure(p, r, guess, stepFactor);
  }

 private:
  static Real Limited(Real step, Real limit) {
    if (step > limit) return limit;
    if (step < -limit) return -limit;
    return step;
  }

  Real slope_ = 0.0;  // dQ/dP at the far end (1/Pa of flow) last found; 0: none yet
  bool swept_ = false;
  Real p_ = 0.0;  // the cycle's previous sweep: its pressure (Pa) and far-end flow (cm3/s)
  Real r_ = 0.0;
};

template <bool kThermal>
void Shoot(ModelState& state, const RunConstants& run, ShootingResult& result) {
  StationTable& t = state.table;
  const Real Qin = state.input.Qin;
  result = ShootingResult{};

  const bool lagging = LaggingViscosityRules(state, run);
  const bool gapsLag = run.body != nullptr;
  ShootingBracket cavity2{.halveRetained = lagging, .gapsLag = gapsLag};  // kept for the whole run
  const Real StepFactor2 = 0.1;
  LaggingCavity1 lagging1;

  for (int cycle = 1;; ++cycle) {
    result.outerCycles = cycle;
    ShootingBracket cavity1{.halveRetained = lagging, .gapsLag = gapsLag};
    int StepLevel = 1;
    int LevelTrial = 1;
    Real StepFactor1 = kStepFactor1[StepLevel];
    lagging1.StartCycle();

    for (;;) {
      if constexpr (kThermal) {
        ThermalMarchingSweep(state, run);
        UpdatePass(state, run);
        // A trial's profile may let melt into the exit; its temperatures
        // then stay the last ones (the converged profile's are checked below).
        try {
          ThermalUpdate(state, run);
        } catch (const ExitInflowFailure&) {
          ShiftCavityViscosities(state, run);
        }
      } else {
        MarchingSweep(state, run);
        UpdatePass(state, run);
      }
      ++result.sweeps;

      // A bracket lasts at most one level: each new level forgets it and steps
      // again, ten times finer, from the current pressure.
      if (++LevelTrial > kTrialsPerLevel) {
        ++StepLevel;
        LevelTrial = 1;
        cavity1.Reset();
        if (StepLevel < kFailLevel) StepFactor1 = kStepFactor1[StepLevel];
      }
      if (StepLevel >= kFailLevel) return;  // 50th trial of the cycle

      const Real r1 = t.Q1[kStations];
      if (lagging) {
        if (WithinTolerance(r1, Qin)) break;
        cavity1.Record(r1, t.P1[1]);
        t.P1[1] = lagging1.Next(cavity1, t.P1[1], r1, state.P1Guess, StepFactor1);
        continue;
      }
      cavity1.Record(r1, t.P1[1]);
      if (cavity1.SignChangeSeen()) {
        t.P1[1] = cavity1.Interpolate();
        if (WithinTolerance(r1, Qin)) break;
      } else {
        t.P1[1] = StepPressure(t.P1[1], r1, state.P1Guess, StepFactor1);
      }
    }

    const Real r2 = t.Q2[kStations];
    if (WithinTolerance(r2, Qin)) {
      if constexpr (kThermal) ThermalUpdate(state, run);  // ends the run on an exit inflow
      result.converged = true;
      return;
    }
    // Without a limit some cases cycle for ever with P2[1] stuck within one
    // unit in the last place.
    if (cycle >= kMaxOuterCycles) return;
    cavity2.Record(r2, t.P2[1]);
    t.P2[1] = cavity2.SignChangeSeen() ? cavity2.Interpolate() : StepPressure(t.P2[1], r2, state.P2Guess, StepFactor2);
  }
}

}  // namespace

void ShootingIteration(ModelState& state, const RunConstants& run, ShootingResult& result) {
  if (state.input.thermal) {
    StartThermal(state);  // the melt at the inlet temperature throughout, before the first sweep
    Shoot<true>(state, run, result);
  } else {
    Shoot<false>(state, run, result);
  }
}

}  // namespace tarnivel
