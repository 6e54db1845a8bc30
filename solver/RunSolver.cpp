#include <cmath>

#include "MiscCalcUnit.h"

namespace tarnivel {

double RmsDeviation(int count, const Column& values, double mean) {
  Real sum = 0.0;
  for (int k = 1; k <= count; ++k) {
    const Real deviation = Real(values[k]) - mean;
    sum = sum + deviation * deviation;
  }
  return Sqrt(sum / Real(count)).v;
}

void PostProcess(ModelState& state, const RunConstants& run) {
  const DieInput& in = state.input;
  StationTable& t = state.table;
  const Real DelX = run.DelX;

  // Cavity-1 travel time to the middle of each interval, along the inclined cavity.
  Real T = 0.0;
  for (int i = 1; i <= kIntervals; ++i) {
    const double v = (Real(t.Q1[i]) / t.A1[i]).v;
    const double dt = (DelX / (Cos(in.Theta) * v)).v;
    T = T + dt;
    t.RTime[i] = (T - Real(dt) / 2.0).v;
  }
  // Crossing slot 1 at the computed leak.
  for (int i = 1; i <= kIntervals; ++i) {
    const double u = (Real(t.DelQ1[i]) / (DelX * t.H1[i])).v;
    t.RTime[i] = (Real(t.RTime[i]) + Real(t.L1[i]) / u).v;
  }
  // Cavity 2 and slot 2 at the uniform share: their volume per interval over Qin / 100.
  for (int i = 1; i <= kIntervals; ++i) {
    const double q = (Real(in.Qin) / 100.0).v;
    const double tc = (DelX * in.A2 / q).v;
    const Real ts = DelX * t.L2[i] * t.H2[i] / q;
    const double cavityAndSlot2 = (ts + tc).v;
    t.RTime[i] = (Real(t.RTime[i]) + cavityAndSlot2).v;
  }
  for (int i = 1; i <= kIntervals; ++i) {
    t.Q_DIFF1[i] = ((Real(t.DelQ1[i]) / (Real(in.Qin) / 100.0) - 1.0) * 100.0).v;
  }
  for (int i = 1; i <= kIntervals; ++i) {
    t.Q_DIFF2[i] = ((Real(t.DelQ2[i]) / (Real(in.Qin) / 100.0) - 1.0) * 100.0).v;
  }
  Real S = 0.0;
  for (int i = 1; i <= kIntervals; ++i) S = S + t.DelQ2[i];
  const double M = (S / 100.0).v;
  state.DelQ2Rms = RmsDeviation(kIntervals, t.DelQ2, M);
  state.Uniformity = (Real(1.0) - Real(state.DelQ2Rms) / M).v;
}

SolverOutcome RunSolver(ModelState& state) {
  SolverOutcome outcome;
  DieGeometry(state);
  const RunConstants run = ComputeRunConstants(state.input);
  InitialPass(state, run);
  InitialEstimate(state, run);
  ShootingResult shooting;
  try {
    ShootingIteration(state, run, shooting);
  } catch (const GuardedEvaluationFailure& failure) {
    outcome.status = SolverOutcome::Status::GuardedEvaluationFailed;
    outcome.message = failure.what();
    outcome.sweeps = shooting.sweeps;
    outcome.outerCycles = shooting.outerCycles;
    return outcome;
  }
  outcome.sweeps = shooting.sweeps;
  outcome.outerCycles = shooting.outerCycles;
  if (!shooting.converged) {
    outcome.status = SolverOutcome::Status::NotConverged;
    outcome.message = std::string(kNotConvergedMessage);
    return outcome;
  }
  PostProcess(state, run);
  outcome.status = SolverOutcome::Status::Converged;
  return outcome;
}

}  // namespace tarnivel
