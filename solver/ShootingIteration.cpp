// Shooting on the two entrance pressures until both far-end flows vanish.
//
// Both cavities use the same scheme: fixed steps (fractions of the initial
// estimate) until the far-end flow has been seen with both signs, then the
// zero of the straight line through the latest positive and the latest
// non-positive far-end flow.  Cavity 1 is the inner iteration, re-run after
// every change of the cavity-2 pressure.
//
// A Cross or Carreau-Yasuda melt (Melt.h) keeps this scheme with three
// changes, because its cavity viscosities follow the profile one sweep late
// and the far-end flow of a trial then depends on the trials before it:
//  - the brackets halve a retained end (ShootingBracket's Illinois rule);
//  - from the second cycle on, cavity 1 steps by the slope of the previous
//    cycle's last bracket instead of a fixed fraction of the estimate, until a
//    sign change is seen (at the first step level; finer levels step as
//    before): the pressure moves by what the flow asks, not by 10 %, and the
//    lagging viscosities see no long excursion;
//  - every sweep within the tolerance ends the cavity-1 iteration, with the
//    pressure of that sweep, instead of only one after a sign change.
// The die's own law runs exactly as above, and so does the power law, whose
// relations are the die's own formulas: it reproduces the die's own law in
// both solving modes.
#include <array>

#include "solver/ShootingIteration.h"

#include "solver/MarchingSweep.h"
#include "solver/Melt.h"
#include "solver/ShootingBracket.h"

namespace tarnivel {

namespace {

constexpr int kTrialsPerLevel = 10;
constexpr int kFailLevel = 6;
constexpr std::array<double, kFailLevel> kStepFactor1{0.0, 0.1, 0.01, 0.001, 0.0001, 0.00001};

// Whether the run takes the three changes for a lagging viscosity (above).
bool LaggingViscosityRules(const RunConstants& run) {
  return run.melt != nullptr && run.melt->law().kind != LawKind::PowerLaw;
}

}  // namespace

void ShootingIteration(ModelState& state, const RunConstants& run, ShootingResult& result) {
  StationTable& t = state.table;
  const Real Qin = state.input.Qin;
  result = ShootingResult{};

  const bool lagging = LaggingViscosityRules(run);
  ShootingBracket cavity2{.halveRetained = lagging};  // kept for the whole run
  const Real StepFactor2 = 0.1;
  Real previousSlope1 = 0.0;  // of cavity 1's last bracket, 1/Pa of flow; 0: none yet

  for (int cycle = 1;; ++cycle) {
    result.outerCycles = cycle;
    ShootingBracket cavity1{.halveRetained = lagging};
    int StepLevel = 1;
    int LevelTrial = 1;
    Real StepFactor1 = kStepFactor1[StepLevel];

    for (;;) {
      MarchingSweep(state, run);
      UpdatePass(state, run);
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
      if (lagging && WithinTolerance(r1, Qin)) break;
      cavity1.Record(r1, t.P1[1]);
      if (cavity1.SignChangeSeen()) {
        if (lagging) previousSlope1 = cavity1.Slope();
        t.P1[1] = cavity1.Interpolate();
        if (WithinTolerance(r1, Qin)) break;
      } else if (lagging && StepLevel == 1 && previousSlope1 < 0.0) {
        t.P1[1] = t.P1[1] - r1 / previousSlope1;
      } else {
        t.P1[1] = StepPressure(t.P1[1], r1, state.P1Guess, StepFactor1);
      }
    }

    const Real r2 = t.Q2[kStations];
    if (WithinTolerance(r2, Qin)) {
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

}  // namespace tarnivel
