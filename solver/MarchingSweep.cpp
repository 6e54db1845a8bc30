#include "solver/MarchingSweep.h"

#include "solver/FastReal.h"
#include "solver/FlowDerivatives.h"
#include "solver/RungeKuttaGill.h"

namespace tarnivel {

namespace {

// The sweep on checked arithmetic: a fault leaves it at the formula where it
// happens, with the stations before it stored and the context of its interval.
template <bool kThermal>
void CheckedSweep(ModelState& state, const RunConstants& run) {
  StationTable& t = state.table;
  FlowTerms terms(state.input);
  const auto flow = [&terms](Real /*x*/, const StateVector& y, StateVector& dydx) { FlowDerivatives(terms, y, dydx); };
  for (int i = 1; i <= kIntervals; ++i) {
    state.context = ContextOf(t, i);
    terms.SetStation(state.context);
    if constexpr (kThermal) terms.ShiftSlots(state.heat.shiftS1[i], state.heat.shiftS2[i]);
    StateVector y{};
    y[1] = t.Q1[i];
    y[2] = t.P1[i];
    y[3] = t.Q2[i];
    y[4] = t.P2[i];
    RungeKuttaGillStep(4, y, t.X[i], run.DelX, flow);
    t.Q1[i + 1] = y[1];
    t.P1[i + 1] = y[2];
    t.Q2[i + 1] = y[3];
    t.P2[i + 1] = y[4];
  }
}

// The same sweep on FastReal (FastReal.h), into a buffer that reaches the
// table only when no operation faulted.  False when one did (or a hoisted
// value raised its fault): the table and context are then as they were.
// Flattened: the derivatives, the guards and the power rules inline into the
// one loop, which is most of a solver run.  kScope says which melts it serves
// (MeltScope, Rheology.h).
template <MeltScope kScope, bool kThermal>
[[gnu::flatten]] bool UncheckedSweep(ModelState& state, const RunConstants& run) {
  if constexpr (!FaultWatch::available) return false;
  FaultWatch watch;
  const StationTable& t = state.table;
  using FastState = BasicStateVector<FastReal>;
  // Q1, P1, Q2, P2 reached at each station: plain doubles, left uninitialised.
  std::array<std::array<double, 4>, kStations + 1> stations;
  try {
    BasicFlowTerms<FastReal, kScope> terms(state.input);
    // The stage positions are FastReal too: the derivatives do not use them,
    // and a fault in them sends the sweep to the checked pass, which raises
    // it where it always did.
    const auto flow = [&terms](FastReal /*x*/, const FastState& y, FastState& dydx) {
      FlowDerivatives(terms, y, dydx);
    };
    FastState y{};
    y[1] = t.Q1[1];
    y[2] = t.P1[1];
    y[3] = t.Q2[1];
    y[4] = t.P2[1];
    for (int i = 1; i <= kIntervals; ++i) {
      terms.SetStation(ContextAs<FastReal>(t, i));
      if constexpr (kThermal) terms.ShiftSlots(state.heat.shiftS1[i], state.heat.shiftS2[i]);
      RungeKuttaGillStep(4, y, FastReal(t.X[i]), FastReal(run.DelX), flow);
      stations[i + 1] = {y[1].v, y[2].v, y[3].v, y[4].v};
    }
  } catch (const FloatingPointFault&) {
    return false;
  } catch (const GuardedEvaluationFailure&) {
    return false;
  }
  if (watch.Raised()) return false;
  StationTable& out = state.table;
  for (int i = 2; i <= kStations; ++i) {
    out.Q1[i] = stations[i][0];
    out.P1[i] = stations[i][1];
    out.Q2[i] = stations[i][2];
    out.P2[i] = stations[i][3];
  }
  state.context = ContextOf(out, kIntervals);
  return true;
}

// A general melt's sweep, apart from MarchingSweep so that the die's own
// law's call stays as it was.
template <bool kThermal>
[[gnu::noinline]] bool UncheckedGeneralSweep(ModelState& state, const RunConstants& run) {
  if (GeneralMelt(state.input)->pressureDependent()) return UncheckedSweep<MeltScope::Any, kThermal>(state, run);
  return UncheckedSweep<MeltScope::FixedPressure, kThermal>(state, run);
}

}  // namespace

StationContext ContextOf(const StationTable& t, int i) { return ContextAs<Real>(t, i); }

// Interval i is integrated entirely with the geometry and viscosities of its
// first station; the state passes to the next interval through the table
// (carrying it in y is the same: the table holds the very doubles).
// The die's own law takes a sweep compiled without the general relations, a
// melt whose relations do not depend on the pressure one without its terms.
void ThermalMarchingSweep(ModelState& state, const RunConstants& run) {
  const bool swept = GeneralMelt(state.input) ? UncheckedGeneralSweep<true>(state, run)
                                              : UncheckedSweep<MeltScope::OwnLaw, true>(state, run);
  if (!swept) CheckedSweep<true>(state, run);
}

void MarchingSweep(ModelState& state, const RunConstants& run) {
  const bool swept = GeneralMelt(state.input) ? UncheckedGeneralSweep<false>(state, run)
                                              : UncheckedSweep<MeltScope::OwnLaw, false>(state, run);
  if (!swept) CheckedSweep<false>(state, run);
}

}  // namespace tarnivel
