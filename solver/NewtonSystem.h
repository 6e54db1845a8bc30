// The precise mode's system of equations: multiple shooting on the discrete
// model of the die.
//
// Unknowns, in this order (402): P1[1], P2[1], then Q1, P1, Q2, P2 of
// stations 2 to 101.  Equations (402): for interval i and component c, row
// 4 (i - 1) + c says "the interval's step from station i, component c, minus
// station i + 1, component c, is zero"; rows 400 and 401 say Q1[101] = 0 and
// Q2[101] = 0.  A row of interval i touches only station i (the step, through
// its state and its coefficients) and station i + 1 (minus the identity), so
// the matrix has 5 diagonals below the main one and 2 above it.  A die body
// (DieBody.h) with the local model keeps that band: a station's gaps depend
// on its own pressures.  With the matrix model a row of interval i also
// touches the pressures of every station its gaps depend on; the band widens
// to the farthest of them (BandOf), up to the whole matrix for a full
// coupling, and the same banded LU solves it at the cost of its width:
// O(n kl (kl + ku)), for a dense matrix that of a dense LU, n^3 / 3.
//
// Everything is scaled: flows by Qin, pressures by the initial estimates
// P1Guess and P2Guess, so that a step of 1 in any unknown or a residual of 1 in
// any equation is of the size of the die's own values.
//
// The precise solver's own parts (NewtonIteration.h, PreciseCheck.h,
// PreciseDiagnostics.h, Continuation.h) work on this system; callers use
// RunPreciseSolver (PreciseSolver.h).
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "solver/BandedLinearSystem.h"
#include "solver/DieBody.h"
#include "solver/Dual.h"
#include "solver/FastReal.h"
#include "solver/FlowDerivatives.h"
#include "solver/ModelState.h"
#include "solver/Rheology.h"
#include "solver/RungeKuttaGill.h"

namespace tarnivel::precise {

inline constexpr int kComponents = 4;  // Q1, P1, Q2, P2: entries 1 to 4 of a StateVector
inline constexpr int kUnknowns = 2 + kComponents * kIntervals;
inline constexpr int kBelow = 5;
inline constexpr int kAbove = 2;
inline constexpr int kFarEndRow1 = kComponents * kIntervals;  // Q1[101] = 0
inline constexpr int kFarEndRow2 = kFarEndRow1 + 1;           // Q2[101] = 0

using Derivative = StationDual;
using DerivativeState = BasicStateVector<Derivative>;
using FastDerivative = FastStationDual;

// The four profile columns, [component][station], component c being entry
// c + 1 of a StateVector.
using Profile = std::array<Column, kComponents>;

// The derivatives of every interval's step with respect to its first
// station, [interval][component c of the step][component k of the station],
// in the profile's own units.
using StepDerivatives = std::array<std::array<std::array<double, kComponents>, kComponents>, kIntervals + 1>;

// One die, prepared up to the first sweep: geometry, run constants, initial
// pass (for the assumed profile), initial estimate (for the scales).
struct Die {
  ModelState state;
  RunConstants run;
  std::array<Real, kComponents> scale{};  // Qin, P1Guess, Qin, P2Guess

  const DieInput& input() const { return state.input; }
  const StationTable& table() const { return state.table; }
};

// Position of component c of station s among the unknowns; -1 for the fixed
// inlet flows Q1[1] and Q2[1].
inline int UnknownIndex(int s, int c) {
  if (s == 1) return c == 1 ? 0 : c == 3 ? 1 : -1;
  return 2 + kComponents * (s - 2) + c;
}

inline int EquationIndex(int i, int c) { return kComponents * (i - 1) + c; }

// Runs `attempt`; false when the die cannot be evaluated there.  In Newton's
// method a fault at a trial point only rejects that point.
template <typename F>
bool Evaluates(F&& attempt) {
  try {
    attempt();
    return true;
  } catch (const FloatingPointFault&) {
    return false;
  } catch (const GuardedEvaluationFailure&) {
    return false;
  } catch (const ClosedGap&) {
    return false;
  }
}

// Runs `pass(S{})` with S = FastReal, unchecked, while the fault flags are
// watched, as the marching sweep runs (FastReal.h), and again with S = Real
// when an operation raised a flag or the pass threw there: the checked pass
// raises the fault where it happens.  A pass writes all of its results, so
// the checked one replaces whatever the unchecked one left.
template <typename Pass>
void UncheckedFirst(Pass&& pass) {
  if constexpr (FaultWatch::available) {
    FaultWatch watch;
    try {
      pass(FastReal{});
      if (!watch.Raised()) return;
    } catch (const FloatingPointFault&) {
    } catch (const GuardedEvaluationFailure&) {
    }
  }
  pass(Real{});
}

// The stages before the first sweep; a fault there ends the run as it ends
// the shooting iteration's run.
void Prepare(Die& die);

// The same from a state on which those stages have run (a shooting run's).
Die PreparedFrom(const ModelState& shot);

// A die prepared from an input, or nothing when a stage before the sweep faults.
std::optional<Die> PreparedDie(const DieInput& input);

// A cavity station's viscosity at its shear rate and pressure: the pressure
// asked for only by a pressure-dependent melt.
template <Scalar S, typename Input, typename Run>
S StationCavityViscosity(const Input& in, const Run& run, const S& shearRate, const S& pressure) {
  if (run.melt && run.melt->pressureDependent()) return CavityViscosityAt<S>(in, run, shearRate, pressure);
  return CavityViscosity<S>(in, run, shearRate);
}

// Interval i's coefficients from the state at its first station, by the rules
// UpdatePass applies: cavity viscosities from the station's flows (rule C)
// and, for a pressure-dependent melt, its pressures P1, P2 (their derivatives
// carried by the duals, where the shooting iteration lags them), slot
// indices PowerN (rule S), geometry from the table.
//
// The formulas of the system read a die through `input()`, `table()` and
// `run`: a Die, or a die whose input, run constants and geometry are
// parameter duals (Sensitivity.h), which they carry unchanged.
template <Scalar S, typename DieLike>
BasicStationContext<S> IntervalContext(const DieLike& die, int i, const S& Q1, const S& Q2, const S& P1, const S& P2) {
  const auto& in = die.input();
  const auto& t = die.table();
  BasicStationContext<S> c;
  c.H1 = t.H1[i];
  c.L1 = t.L1[i];
  bool heated = false;
  if constexpr (requires { die.state.heat; }) {
    if (die.state.input.thermal) {
      // The temperatures held (Thermal.h): r eta(r Gamma) at each cell's shift ratio r.
      heated = true;
      const Real r1 = die.state.heat.shiftC1[i];
      const Real r2 = die.state.heat.shiftC2[i];
      c.APP_VIS_C1 = S(r1) * StationCavityViscosity<S>(
                                 in, die.run, S(r1) * CavityShearRate<S>(Q1, in.Lambda1, t.A1[i], t.Dh1[i]), P1);
      c.APP_VIS_C2 = S(r2) * StationCavityViscosity<S>(
                                 in, die.run, S(r2) * CavityShearRate<S>(Q2, in.Lambda2, t.A2[i], t.Dh2[i]), P2);
    }
  }
  if constexpr (requires { die.shifts; }) {
    if (die.shifts) {
      // The same with shift ratios that carry derivatives (Sensitivity.h).
      heated = true;
      const S& r1 = die.shifts->cavity1[i];
      const S& r2 = die.shifts->cavity2[i];
      c.APP_VIS_C1 =
          r1 * StationCavityViscosity<S>(in, die.run, r1 * CavityShearRate<S>(Q1, in.Lambda1, t.A1[i], t.Dh1[i]), P1);
      c.APP_VIS_C2 =
          r2 * StationCavityViscosity<S>(in, die.run, r2 * CavityShearRate<S>(Q2, in.Lambda2, t.A2[i], t.Dh2[i]), P2);
    }
  }
  if (!heated) {
    c.APP_VIS_C1 = StationCavityViscosity<S>(in, die.run, CavityShearRate<S>(Q1, in.Lambda1, t.A1[i], t.Dh1[i]), P1);
    c.APP_VIS_C2 = StationCavityViscosity<S>(in, die.run, CavityShearRate<S>(Q2, in.Lambda2, t.A2[i], t.Dh2[i]), P2);
  }
  c.A1 = t.A1[i];
  c.Pe1 = t.Pe1[i];
  c.N_S1 = in.PowerN;
  c.H2 = t.H2[i];
  c.L2 = t.L2[i];
  c.A2 = t.A2[i];
  c.Pe2 = t.Pe2[i];
  c.N_S2 = in.PowerN;
  return c;
}

// A die body's gaps in interval i's context (DieBody.h).  The local model
// takes them from the station's own pressures P1, P2, so that a dual number
// carries the derivative of each slot relation with respect to its gap times
// the compliances into the station's block; the matrix model takes `loaded`,
// the gaps of the whole profile, as constants (their derivatives are added
// to Newton's matrix apart, NewtonSystem.cpp).
template <Scalar S, typename Loaded>
void BodyGaps(const DieBodyStations& body, int i, const S& P1, const S& P2, const Loaded& loaded,
              BasicStationContext<S>& c) {
  if (body.model == DeflectionModel::Matrix) {
    c.H1 = S((*loaded)[0][i]);
    c.H2 = S((*loaded)[1][i]);
    return;
  }
  c.H1 = CheckedGap(0, i, S(body.machined[0][i]) + LocalOpening<S>(body, 0, i, P1, P2));
  c.H2 = CheckedGap(1, i, S(body.machined[1][i]) + LocalOpening<S>(body, 1, i, P1, P2));
}

// Newton's matrix's band: kBelow and kAbove, widened by a matrix model to
// the farthest pressure its compliances couple to an interval's rows.
struct JacobianBand {
  int below = kBelow;
  int above = kAbove;
};
JacobianBand BandOf(const RunConstants& run);

// The sweep's step over interval i, for any scalar.  `terms` belong to the
// pass over the die: they take the interval's station here, and keep what
// does not change from one station to the next, as in the sweep.
template <Scalar S, typename DieLike>
void StepInterval(const DieLike& die, int i, const BasicStationContext<S>& c, BasicFlowTerms<S>& terms,
                  BasicStateVector<S>& y) {
  terms.SetStation(c);
  if constexpr (requires { die.state.heat; }) {
    if (die.state.input.thermal) terms.ShiftSlots(die.state.heat.shiftS1[i], die.state.heat.shiftS2[i]);
  }
  if constexpr (requires { die.shifts; }) {
    if (die.shifts) terms.ShiftSlots(die.shifts->slot1[i], die.shifts->slot2[i]);
  }
  const auto flow = [&terms](const auto& /*x*/, const BasicStateVector<S>& v, BasicStateVector<S>& dydx) {
    FlowDerivatives(terms, v, dydx);
  };
  RungeKuttaGillStep(kComponents, y, die.table().X[i], die.run.DelX, flow);
}

// Station s of the profile with its four components as the variables.
template <typename D = Derivative>
BasicStateVector<D> VariablesAt(const Profile& p, int s) {
  BasicStateVector<D> y{};
  for (int c = 0; c < kComponents; ++c) y[c + 1] = D::Variable(p[c][s], c);
  return y;
}

// The scaled residual of every equation.
void Residual(const Die& die, const Profile& p, std::vector<double>& r);

// The residual and its scaled Jacobian, from one pass of dual numbers through
// the same formulas (the values are those Residual computes, bit for bit);
// B receives the step derivatives.
void ResidualAndJacobian(const Die& die, const Profile& p, std::vector<double>& r, BandedLinearSystem& J,
                         StepDerivatives& B);

// p + lambda dx, dx in scaled unknowns.
Profile Moved(const Die& die, const Profile& p, const std::vector<double>& dx, double lambda);

Profile ProfileOf(const StationTable& t);

// The initial pass's assumed flows (cavity 1 losing Qin / 100 per interval,
// cavity 2 empty, both empty at the far end) at the initial pressure
// estimates.  The initial pass runs again: the table may hold another profile.
Profile AssumedProfile(Die& die);

}  // namespace tarnivel::precise
