// Multiple shooting with Newton's method on the discrete model of the die.
//
// Unknowns, in this order (402): P1[1], P2[1], then Q1, P1, Q2, P2 of
// stations 2 to 101.  Equations (402): for interval i and component c, row
// 4 (i - 1) + c says "the interval's step from station i, component c, minus
// station i + 1, component c, is zero"; rows 400 and 401 say Q1[101] = 0 and
// Q2[101] = 0.  A row of interval i touches only station i (the step, through
// its state and its coefficients) and station i + 1 (minus the identity), so
// the matrix has 5 diagonals below the main one and 2 above it.
//
// Everything is scaled: flows by Qin, pressures by the initial estimates
// P1Guess and P2Guess, so that a step of 1 in any unknown or a residual of 1 in
// any equation is of the size of the die's own values.
#include "solver/PreciseSolver.h"

#include <lapacke.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>
#include <vector>

#include "solver/BandedLinearSystem.h"
#include "solver/Dual.h"
#include "solver/FastReal.h"
#include "solver/FieldTexts.h"
#include "solver/FlowDerivatives.h"
#include "solver/Geometry.h"
#include "solver/InitialEstimate.h"
#include "solver/MarchingSweep.h"
#include "solver/Messages.h"
#include "solver/PostProcess.h"
#include "solver/Rheology.h"
#include "solver/RungeKuttaGill.h"

namespace tarnivel {

std::string_view SolveModeName(SolveMode mode) { return mode == SolveMode::Precise ? "precise" : "shooting"; }

std::optional<SolveMode> ParseSolveMode(std::string_view name) {
  if (name == "shooting") return SolveMode::Shooting;
  if (name == "precise") return SolveMode::Precise;
  return std::nullopt;
}

namespace {

constexpr int kComponents = 4;  // Q1, P1, Q2, P2: entries 1 to 4 of a StateVector
constexpr int kUnknowns = 2 + kComponents * kIntervals;
constexpr int kBelow = 5;
constexpr int kAbove = 2;
constexpr int kFarEndRow1 = kComponents * kIntervals;  // Q1[101] = 0
constexpr int kFarEndRow2 = kFarEndRow1 + 1;           // Q2[101] = 0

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

// The checked result (kPreciseRoundingUlps, kPreciseFarEndTolerance).
constexpr double kRoundingUlps = kPreciseRoundingUlps;
constexpr double kFarEndTolerance = kPreciseFarEndTolerance;

constexpr int kMaxContinuationSteps = 400;
constexpr double kFirstPathStep = 0.125;
constexpr double kLargestPathStep = 0.5;
constexpr double kSmallestPathStep = 1.0 / (1 << 14);
constexpr int kEasyNewtonSteps = 4;  // a path step solved in so few steps doubles the next one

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
int UnknownIndex(int s, int c) {
  if (s == 1) return c == 1 ? 0 : c == 3 ? 1 : -1;
  return 2 + kComponents * (s - 2) + c;
}

int EquationIndex(int i, int c) { return kComponents * (i - 1) + c; }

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

Real PressureScale(Real guess, Real fallback) { return guess > 0.0 ? guess : fallback > 0.0 ? fallback : Real(1.0); }

// The stages before the first sweep; a fault there ends the run as it ends
// the shooting iteration's run.
void Prepare(Die& die) {
  DieGeometry(die.state);
  die.run = ComputeRunConstants(die.state.input);
  InitialPass(die.state, die.run);
  InitialEstimate(die.state, die.run);
  const Real Qin = die.state.input.Qin;
  const Real P1 = PressureScale(die.state.P1Guess, 1.0);
  die.scale = {Qin, P1, Qin, PressureScale(die.state.P2Guess, P1)};
}

// The same from a state on which those stages have run (a shooting run's).
Die PreparedFrom(const ModelState& shot) {
  Die die;
  die.state = shot;
  die.run = ComputeRunConstants(shot.input);
  const Real Qin = shot.input.Qin;
  const Real P1 = PressureScale(shot.P1Guess, 1.0);
  die.scale = {Qin, P1, Qin, PressureScale(shot.P2Guess, P1)};
  return die;
}

// Interval i's coefficients from the state at its first station, by the rules
// UpdatePass applies: cavity viscosities from the station's flows (rule C),
// slot indices PowerN (rule S), geometry from the table.
template <Scalar S>
BasicStationContext<S> IntervalContext(const Die& die, int i, const S& Q1, const S& Q2) {
  const DieInput& in = die.input();
  const StationTable& t = die.table();
  BasicStationContext<S> c;
  c.H1 = t.H1[i];
  c.L1 = t.L1[i];
  c.APP_VIS_C1 = CavityViscosity<S>(in, die.run, CavityShearRate<S>(Q1, in.Lambda1, t.A1[i], t.Dh1[i]));
  c.A1 = t.A1[i];
  c.Pe1 = t.Pe1[i];
  c.N_S1 = in.PowerN;
  c.H2 = t.H2[i];
  c.L2 = t.L2[i];
  c.APP_VIS_C2 = CavityViscosity<S>(in, die.run, CavityShearRate<S>(Q2, in.Lambda2, t.A2[i], t.Dh2[i]));
  c.A2 = t.A2[i];
  c.Pe2 = t.Pe2[i];
  c.N_S2 = in.PowerN;
  return c;
}

// The sweep's step over interval i, for any scalar.  `terms` belong to the
// pass over the die: they take the interval's station here, and keep what
// does not change from one station to the next, as in the sweep.
template <Scalar S>
void StepInterval(const Die& die, int i, const BasicStationContext<S>& c, BasicFlowTerms<S>& terms,
                  BasicStateVector<S>& y) {
  terms.SetStation(c);
  const auto flow = [&terms](Real /*x*/, const BasicStateVector<S>& v, BasicStateVector<S>& dydx) {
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

double FiniteOrFault(double value) {
  if (std::isnan(value)) RaiseFault(FloatingPointFault::Kind::InvalidOperation);
  if (std::isinf(value)) RaiseFault(FloatingPointFault::Kind::Overflow);
  return value;
}

void FarEndRows(const Die& die, const Profile& p, std::vector<double>& r) {
  r[kFarEndRow1] = (p[0][kStations] / die.scale[0]).v;
  r[kFarEndRow2] = (p[2][kStations] / die.scale[2]).v;
}

// The scaled residual of every equation.
template <Scalar S>
void ResidualOn(const Die& die, const Profile& p, std::vector<double>& r) {
  BasicFlowTerms<S> terms(die.input());
  for (int i = 1; i <= kIntervals; ++i) {
    BasicStateVector<S> y{};
    for (int c = 0; c < kComponents; ++c) y[c + 1] = p[c][i];
    StepInterval(die, i, IntervalContext<S>(die, i, S(p[0][i]), S(p[2][i])), terms, y);
    for (int c = 0; c < kComponents; ++c) {
      r[EquationIndex(i, c)] = ((y[c + 1] - S(p[c][i + 1])) / S(die.scale[c])).v;
    }
  }
  FarEndRows(die, p, r);
}

void Residual(const Die& die, const Profile& p, std::vector<double>& r) {
  UncheckedFirst([&](auto scalar) { ResidualOn<decltype(scalar)>(die, p, r); });
}

// The residual and its scaled Jacobian, from one pass of dual numbers D
// through the same formulas (the values are those Residual computes, bit for
// bit).
template <typename D>
void ResidualAndJacobianOn(const Die& die, const Profile& p, std::vector<double>& r, BandedLinearSystem& J,
                           StepDerivatives& B) {
  using Value = decltype(D::v);
  J.Clear();
  BasicFlowTerms<D> terms(die.input());
  for (int i = 1; i <= kIntervals; ++i) {
    BasicStateVector<D> y = VariablesAt<D>(p, i);
    StepInterval(die, i, IntervalContext<D>(die, i, y[1], y[3]), terms, y);
    for (int c = 0; c < kComponents; ++c) {
      const int row = EquationIndex(i, c);
      r[row] = ((y[c + 1].v - Value(p[c][i + 1])) / Value(die.scale[c])).v;
      for (int k = 0; k < kComponents; ++k) {
        B[i][c][k] = FiniteOrFault(y[c + 1].d[k]);
        const int col = UnknownIndex(i, k);
        if (col >= 0) J.At(row, col) = FiniteOrFault(B[i][c][k] * die.scale[k].v / die.scale[c].v);
      }
      J.At(row, UnknownIndex(i + 1, c)) = -1.0;
    }
  }
  FarEndRows(die, p, r);
  J.At(kFarEndRow1, UnknownIndex(kStations, 0)) = 1.0;
  J.At(kFarEndRow2, UnknownIndex(kStations, 2)) = 1.0;
}

void ResidualAndJacobian(const Die& die, const Profile& p, std::vector<double>& r, BandedLinearSystem& J,
                         StepDerivatives& B) {
  UncheckedFirst([&](auto scalar) {
    using D = std::conditional_t<std::is_same_v<decltype(scalar), FastReal>, FastDerivative, Derivative>;
    ResidualAndJacobianOn<D>(die, p, r, J, B);
  });
}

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

// p + lambda dx, dx in scaled unknowns.
Profile Moved(const Die& die, const Profile& p, const std::vector<double>& dx, double lambda) {
  Profile q = p;
  for (int s = 1; s <= kStations; ++s) {
    for (int c = 0; c < kComponents; ++c) {
      const int index = UnknownIndex(s, c);
      if (index >= 0) q[c][s] = p[c][s] + Real(lambda) * dx[index] * die.scale[c];
    }
  }
  return q;
}

// Checks p with the shooting iteration's own stages: the profile goes into
// the state, UpdatePass computes the coefficients from it, and each interval
// is stepped as MarchingSweep steps it.  A mismatch is counted in units of the
// rounding of the step: eps times |station i + 1| plus the change that
// rounding every component of station i would make through the step
// (sum over k of |d step / d y_k| |y_k|, from B).  The state keeps the profile
// and the update pass's columns.
bool CheckedAgainstStages(Die& die, const Profile& p, const StepDerivatives& B, PreciseCheck& check) {
  StationTable& t = die.state.table;
  t.Q1 = p[0];
  t.P1 = p[1];
  t.Q2 = p[2];
  t.P2 = p[3];
  check = PreciseCheck{};
  const bool evaluated = Evaluates([&] {
    UpdatePass(die.state, die.run);
    // Station i + 1 as interval i's step reaches it, in the sweep's arithmetic.
    std::array<StateVector, kStations + 1> stepped;
    UncheckedFirst([&](auto scalar) {
      using S = decltype(scalar);
      BasicFlowTerms<S> terms(die.input());
      for (int i = 1; i <= kIntervals; ++i) {
        BasicStateVector<S> y{};
        for (int k = 0; k < kComponents; ++k) y[k + 1] = p[k][i];
        StepInterval(die, i, ContextAs<S>(t, i), terms, y);
        for (int k = 0; k < kComponents; ++k) stepped[i + 1][k + 1] = y[k + 1].v;
      }
    });
    for (int i = 1; i <= kIntervals; ++i) {
      const StateVector& y = stepped[i + 1];
      for (int k = 0; k < kComponents; ++k) {
        double size = std::abs(p[k][i + 1].v);
        for (int m = 0; m < kComponents; ++m) size += std::abs(B[i][k][m] * p[m][i].v);
        const double rounding =
            std::max(size * std::numeric_limits<double>::epsilon(), std::numeric_limits<double>::min());
        const double ulps = std::abs((y[k + 1] - p[k][i + 1]).v) / rounding;
        check.maxIntervalMismatchUlps = std::max(check.maxIntervalMismatchUlps, ulps);
      }
      if (i == kIntervals) {
        check.farEndFlow1 = (y[1] / die.input().Qin).v;
        check.farEndFlow2 = (y[3] / die.input().Qin).v;
      }
    }
  });
  return evaluated && check.maxIntervalMismatchUlps <= kRoundingUlps &&
         std::abs(check.farEndFlow1) < kFarEndTolerance && std::abs(check.farEndFlow2) < kFarEndTolerance;
}

struct NewtonResult {
  bool converged = false;  // and checked
  int steps = 0;
  PreciseCheck check;
  StepDerivatives B{};  // at the last point where the Jacobian was evaluated
};

// Damped Newton's method from p, ending with a checked result in p.
//
// The Jacobian costs a pass of dual numbers, about four residuals, so its
// factors are kept while they serve: a step that the line search takes in
// full and that at least halves the residual keeps them for the next step
// (a chord step); otherwise the Jacobian is evaluated afresh.  A stale
// Jacobian that yields no acceptable step is replaced before giving up.
NewtonResult Newton(Die& die, Profile& p) {
  NewtonResult result;
  std::vector<double> r(kUnknowns);
  std::vector<double> rTrial(kUnknowns);
  std::vector<double> dx(kUnknowns);
  BandedLinearSystem J(kUnknowns, kBelow, kAbove);
  bool fresh = false;
  const auto linearise = [&] {
    fresh = Evaluates([&] { ResidualAndJacobian(die, p, r, J, result.B); }) && J.Factor();
    return fresh;
  };
  if (!linearise()) return result;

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
    if (step <= kFinalStep && step * contraction <= kRoundingLevel) {
      Profile last;
      const bool moved = Evaluates([&] { last = Moved(die, p, dx, 1.0); });
      if (moved && CheckedAgainstStages(die, last, result.B, result.check)) {
        p = last;
        result.converged = true;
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

using Matrix = std::array<double, std::size_t{kComponents} * kComponents>;  // column-major

// The largest |eigenvalue| of a 4 x 4 matrix (column-major), by LAPACK's dgeev
// with its workspace on the stack: no allocation, no workspace query.
double SpectralRadius(Matrix a) {
  std::array<double, kComponents> re{};
  std::array<double, kComponents> im{};
  std::array<double, std::size_t{16} * kComponents> work{};
  double unused = 0.0;
  const lapack_int info =
      LAPACKE_dgeev_work(LAPACK_COL_MAJOR, 'N', 'N', kComponents, a.data(), kComponents, re.data(), im.data(), &unused,
                         1, &unused, 1, work.data(), static_cast<lapack_int>(work.size()));
  if (info != 0) return std::numeric_limits<double>::infinity();
  double radius = 0.0;
  for (int k = 0; k < kComponents; ++k) radius = std::max(radius, std::hypot(re[k], im[k]));
  return radius;
}

double RowSumNorm(const Matrix& a) {
  double norm = 0.0;
  for (int c = 0; c < kComponents; ++c) {
    double rowSum = 0.0;
    for (int k = 0; k < kComponents; ++k) rowSum += std::abs(a[k * kComponents + c]);
    norm = std::max(norm, rowSum);
  }
  return norm;
}

// ||A^16||^(1/16) in the row-sum norm, an upper bound of the spectral radius of
// A; each square is taken of the matrix divided by its norm, so that no
// power overflows before its root is taken (the roots by square roots: a
// bound needs no more, and pow would cost more than the rest).
double SpectralRadiusBound(Matrix a) {
  double bound = 1.0;
  for (int power = 1; power <= 16; power *= 2) {
    const double norm = RowSumNorm(a);
    if (!(norm > 0.0) || !std::isfinite(norm)) return norm > 0.0 ? norm : 0.0;
    double root = norm;  // norm^(1 / power)
    for (int p = power; p > 1; p /= 2) root = std::sqrt(root);
    bound *= root;
    if (power == 16) break;
    for (double& entry : a) entry /= norm;
    Matrix square{};
    for (int c = 0; c < kComponents; ++c) {
      for (int k = 0; k < kComponents; ++k) {
        for (int m = 0; m < kComponents; ++m)
          square[k * kComponents + c] += a[m * kComponents + c] * a[k * kComponents + m];
      }
    }
    a = square;
  }
  return bound;
}

// The flow derivatives' Jacobians d f_c / d y_k at every interval's first
// station, with the coefficients held (column-major, [interval]).
using Jacobians = std::array<Matrix, kIntervals + 1>;

// By forward differences on unchecked arithmetic (FastReal.h), which is
// plenty for a diagnostic of a few digits; false when an operation there
// raised a fault flag, and the Jacobians are then unspecified.
bool FlowJacobiansByDifferences(const Die& die, const Profile& p, Jacobians& jacobian) {
  if constexpr (!FaultWatch::available) return false;
  constexpr double kRelativeStep = 1e-7;  // about the square root of the rounding unit
  FaultWatch watch;
  const bool evaluated = Evaluates([&] {
    using FastState = BasicStateVector<FastReal>;
    BasicFlowTerms<FastReal> terms(die.input());
    for (int i = 1; i <= kIntervals; ++i) {
      terms.SetStation(ContextAs<FastReal>(die.table(), i));
      FastState y{};
      for (int k = 0; k < kComponents; ++k) y[k + 1] = p[k][i];
      FastState f{};
      FlowDerivatives(terms, y, f);
      for (int k = 0; k < kComponents; ++k) {
        FastState moved = y;
        moved[k + 1] = y[k + 1] + kRelativeStep * std::max(std::abs(y[k + 1].v), die.scale[k].v);
        const double step = (moved[k + 1] - y[k + 1]).v;  // as represented
        FastState g{};
        FlowDerivatives(terms, moved, g);
        for (int c = 0; c < kComponents; ++c) jacobian[i][k * kComponents + c] = (g[c + 1] - f[c + 1]).v / step;
      }
    }
  });
  return evaluated && !watch.Raised();
}

// By dual numbers on checked arithmetic: a fault is then raised where it happens.
void FlowJacobiansByDuals(const Die& die, const Profile& p, Jacobians& jacobian) {
  BasicFlowTerms<Derivative> terms(die.input());
  for (int i = 1; i <= kIntervals; ++i) {
    const DerivativeState y = VariablesAt(p, i);
    DerivativeState f{};
    terms.SetStation(ContextAs<Derivative>(die.table(), i));
    FlowDerivatives(terms, y, f);
    for (int c = 0; c < kComponents; ++c) {
      for (int k = 0; k < kComponents; ++k) jacobian[i][k * kComponents + c] = f[c + 1].d[k];
    }
  }
}

// The diagnostics of a solution, from the step derivatives B of its last
// Jacobian (they differ from the solution's own by rounding-level amounts).
PreciseDiagnostics Diagnose(const Die& die, const Profile& p, const StepDerivatives& B) {
  PreciseDiagnostics d;
  // Growth: one scaled unit of P1[1] carried through the steps' derivatives
  // (with each interval's coefficients following its state, as in the
  // model), renormalised every interval so that no growth overflows.
  // The product of the renormalisations is kept as mantissa x 2^exponent.
  std::array<double, kComponents> v{0.0, 1.0, 0.0, 0.0};
  double mantissa = 1.0;
  long exponent = 0;
  for (int i = 1; i <= kIntervals; ++i) {
    std::array<double, kComponents> w{};
    double largest = 0.0;
    for (int c = 0; c < kComponents; ++c) {
      for (int k = 0; k < kComponents; ++k) w[c] += B[i][c][k] * die.scale[k].v / die.scale[c].v * v[k];
      largest = std::max(largest, std::abs(w[c]));
    }
    if (!(largest > 0.0)) {  // the error is lost altogether
      mantissa = 0.0;
      break;
    }
    int e = 0;
    mantissa = std::frexp(mantissa * largest, &e);
    exponent += e;
    for (int c = 0; c < kComponents; ++c) v[c] = w[c] / largest;
  }
  const int clamped = static_cast<int>(std::clamp<long>(exponent, -100000, 100000));
  d.growthFactor = std::ldexp(mantissa, clamped);  // infinite beyond the doubles

  // Stiffness: the spectral radius of the flow derivatives' Jacobian at each
  // interval's first station, with the coefficients held.  Eigenvalues cost
  // far more than the Jacobians, so they are computed in the order of an
  // upper bound and no further once the bound cannot beat the largest radius
  // found.  The bound is ||A^16||^(1/16) in the row-sum norm of the scaled
  // Jacobian (same eigenvalues): unlike ||A||, it is close to the radius even
  // for these far from normal matrices.
  Jacobians jacobian{};
  if (!FlowJacobiansByDifferences(die, p, jacobian)) FlowJacobiansByDuals(die, p, jacobian);
  std::array<std::pair<double, int>, kIntervals> bounds{};
  for (int i = 1; i <= kIntervals; ++i) {
    Matrix scaled{};
    for (int c = 0; c < kComponents; ++c) {
      for (int k = 0; k < kComponents; ++k) {
        scaled[k * kComponents + c] = jacobian[i][k * kComponents + c] * die.scale[k].v / die.scale[c].v;
      }
    }
    bounds[i - 1] = {SpectralRadiusBound(scaled), i};
  }
  std::sort(bounds.begin(), bounds.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  double largest = -1.0;
  for (const auto& [bound, i] : bounds) {
    if (bound <= largest) break;
    const double radius = SpectralRadius(jacobian[i]);
    if (radius > largest) {
      largest = radius;
      d.stiffestInterval = i;
    }
  }
  d.maxStepStiffness = die.run.DelX.v * largest;
  return d;
}

Profile ProfileOf(const StationTable& t) { return {t.Q1, t.P1, t.Q2, t.P2}; }

// The initial pass's assumed flows (cavity 1 losing Qin / 100 per interval,
// cavity 2 empty, both empty at the far end) at the initial pressure
// estimates.  The initial pass runs again: the table may hold another profile.
Profile AssumedProfile(Die& die) {
  InitialPass(die.state, die.run);
  Profile p = ProfileOf(die.table());
  p[0][kStations] = 0.0;
  p[2][kStations] = 0.0;
  for (int s = 1; s <= kStations; ++s) {
    p[1][s] = die.state.P1Guess;
    p[3][s] = die.state.P2Guess;
  }
  return p;
}

// ------------------------------------------------------------- continuation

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

// A die prepared from an input, or nothing when a stage before the sweep faults.
std::optional<Die> PreparedDie(const DieInput& input) {
  Die die;
  die.state.input = input;
  if (!Evaluates([&] { Prepare(die); })) return std::nullopt;
  return die;
}

// A solved die: its prepared state, the checked profile and how it was reached.
struct Solution {
  Die die;
  Profile profile{};
  NewtonResult newton;
};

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

struct Path {
  double fraction = 0.0;  // of the way from the default die, reached
  int steps = 0;          // parameter steps tried
  int newtonSteps = 0;    // over the whole path
};

// Natural continuation from the default die to `target`: each die along the
// path starts Newton's method from the scaled solution of the die before it;
// a failed parameter step is halved, an easy one doubles the next.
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
      Solution trial{std::move(*die), Unscaled(*die, Scaled(solved->die, solved->profile)), {}};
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

// ------------------------------------------------------------------ outcome

// Runs `step`; its fault, if any, as an outcome.
template <typename F>
bool Faulted(F&& step, PreciseOutcome& out) {
  try {
    step();
    return false;
  } catch (const FloatingPointFault& e) {
    out.kind = PreciseOutcome::Kind::FloatingPointFault;
    out.message = e.what();
  } catch (const GuardedEvaluationFailure& e) {
    out.kind = e.kind() == GuardedEvaluationFailure::Kind::Code001 ? PreciseOutcome::Kind::Code001
                                                                   : PreciseOutcome::Kind::Code002;
    out.message = e.what();
  }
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
  out.kind = PreciseOutcome::Kind::Converged;
  out.message.clear();
  return out;
}

}  // namespace

PreciseOutcome RunPreciseSolver(ModelState& state) {
  PreciseOutcome out;
  ModelState shot;
  shot.input = state.input;
  out.shooting = RunSolver(shot);

  Solution solved;
  if (out.shooting.converged()) {
    solved.die = PreparedFrom(shot);
    solved.profile = ProfileOf(shot.table);
    solved.newton = Newton(solved.die, solved.profile);
    if (solved.newton.converged) return Finished(state, solved, PreciseStart::ShootingProfile, out);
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
  solved.newton = Newton(solved.die, solved.profile);
  if (solved.newton.converged) return Finished(state, solved, PreciseStart::AssumedProfile, out);

  Path path;
  std::optional<Solution> continued = FollowPath(state.input, path);
  out.continuationSteps = path.steps;
  if (continued) {
    out.newtonSteps = path.newtonSteps;
    return Finished(state, *continued, PreciseStart::Continuation, out);
  }
  out.kind = PreciseOutcome::Kind::NoSolutionFound;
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
  std::string description =
      "converged " + PreciseStartText(outcome) + "; " + PreciseDiagnosticsText(outcome.diagnostics);
  if (outcome.diagnostics.discretisationUnreliable()) description += "; " + std::string(kUnreliableFarEndWarning);
  return description;
}

}  // namespace tarnivel
