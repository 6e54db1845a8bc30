#include "solver/NewtonSystem.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <type_traits>

#include "solver/Geometry.h"
#include "solver/InitialEstimate.h"
#include "solver/Thermal.h"

namespace tarnivel::precise {

namespace {

Real PressureScale(Real guess, Real fallback) { return guess > 0.0 ? guess : fallback > 0.0 ? fallback : Real(1.0); }

double FiniteOrFault(double value) {
  if (std::isnan(value)) RaiseFault(FloatingPointFault::Kind::InvalidOperation);
  if (std::isinf(value)) RaiseFault(FloatingPointFault::Kind::Overflow);
  return value;
}

void FarEndRows(const Die& die, const Profile& p, std::vector<double>& r) {
  r[kFarEndRow1] = (p[0][kStations] / die.scale[0]).v;
  r[kFarEndRow2] = (p[2][kStations] / die.scale[2]).v;
}

// The gaps of slots 1 and 2 at stations 1-100 under a profile's pressures
// (matrix model), on the scalar S of a pass.
template <typename S>
using LoadedColumns = std::array<std::array<S, kStations + 1>, 2>;

// Nothing (and no work) for a rigid die or the local model.
template <typename S>
std::optional<LoadedColumns<S>> MatrixGaps(const Die& die, const Profile& p) {
  if (!die.run.body || die.run.body->model != DeflectionModel::Matrix) return std::nullopt;
  LoadedColumns<S> loaded;
  LoadedGaps<S>(*die.run.body, p[1], p[3], loaded[0], loaded[1]);
  return loaded;
}

template <Scalar S>
void ResidualOn(const Die& die, const Profile& p, std::vector<double>& r) {
  BasicFlowTerms<S> terms(die.input());
  const std::optional<LoadedColumns<S>> loaded = MatrixGaps<S>(die, p);
  for (int i = 1; i <= kIntervals; ++i) {
    BasicStateVector<S> y{};
    for (int c = 0; c < kComponents; ++c) y[c + 1] = p[c][i];
    BasicStationContext<S> context = IntervalContext<S>(die, i, S(p[0][i]), S(p[2][i]), S(p[1][i]), S(p[3][i]));
    if (die.run.body) BodyGaps(*die.run.body, i, S(p[1][i]), S(p[3][i]), loaded, context);
    StepInterval(die, i, context, terms, y);
    for (int c = 0; c < kComponents; ++c) {
      r[EquationIndex(i, c)] = ((y[c + 1] - S(p[c][i + 1])) / S(die.scale[c])).v;
    }
  }
  FarEndRows(die, p, r);
}

// The matrix model's part of Newton's matrix: interval i's step depends on
// the gaps of station i, and they on the pressures of every station, so row
// (i, c) gains d step_c / d H_k[i] times Mk[i][j] in the column of each
// pressure j.  The step's derivatives with respect to the two gaps come from
// a second pass of dual numbers, the gaps its variables (a dual type of its
// own, so that the rigid die's pass shares no code with it and keeps its
// inlining); the coupling to station i's own pressures joins B, the step
// derivatives.
template <typename Value>
void MatrixGapColumns(const Die& die, const Profile& p, const LoadedColumns<Value>& loaded, BandedLinearSystem& J,
                      StepDerivatives& B) {
  using G = Dual<2, Value>;
  const DieBody& body = *die.run.body->body;
  BasicFlowTerms<G> terms(die.input());
  for (int i = 1; i <= kIntervals; ++i) {
    BasicStateVector<G> y{};
    for (int c = 0; c < kComponents; ++c) y[c + 1] = G(Value(p[c][i]));
    BasicStationContext<G> context = IntervalContext<G>(die, i, y[1], y[3], y[2], y[4]);
    context.H1 = G::Variable(loaded[0][i], 0);
    context.H2 = G::Variable(loaded[1][i], 1);
    StepInterval(die, i, context, terms, y);
    for (int c = 0; c < kComponents; ++c) {
      const int row = EquationIndex(i, c);
      const double byGap[2] = {FiniteOrFault(y[c + 1].d[0]), FiniteOrFault(y[c + 1].d[1])};
      for (int cavity = 0; cavity < 2; ++cavity) {
        const int component = 2 * cavity + 1;  // P1 or P2
        for (int j = 1; j <= kStations; ++j) {
          double derivative = 0.0;  // d step_c / d P[j], cm/Pa through both gaps
          for (int k = 0; k < 2; ++k) {
            if (!body.matrix[k].empty()) derivative += byGap[k] * body.MatrixAt(k, i, cavity * kStations + j - 1);
          }
          if (derivative == 0.0) continue;
          if (j == i) B[i][c][component] += derivative;
          const int col = UnknownIndex(j, component);
          J.At(row, col) += FiniteOrFault(derivative * die.scale[component].v / die.scale[c].v);
        }
      }
    }
  }
}

template <typename D>
void ResidualAndJacobianOn(const Die& die, const Profile& p, std::vector<double>& r, BandedLinearSystem& J,
                           StepDerivatives& B) {
  using Value = decltype(D::v);
  J.Clear();
  BasicFlowTerms<D> terms(die.input());
  const std::optional<LoadedColumns<Value>> loaded = MatrixGaps<Value>(die, p);
  for (int i = 1; i <= kIntervals; ++i) {
    BasicStateVector<D> y = VariablesAt<D>(p, i);
    BasicStationContext<D> context = IntervalContext<D>(die, i, y[1], y[3], y[2], y[4]);
    if (die.run.body) BodyGaps(*die.run.body, i, y[2], y[4], loaded, context);
    StepInterval(die, i, context, terms, y);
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
  if (loaded) MatrixGapColumns<Value>(die, p, *loaded, J, B);
  FarEndRows(die, p, r);
  J.At(kFarEndRow1, UnknownIndex(kStations, 0)) = 1.0;
  J.At(kFarEndRow2, UnknownIndex(kStations, 2)) = 1.0;
}

}  // namespace

JacobianBand BandOf(const RunConstants& run) {
  JacobianBand band;
  if (!run.body || run.body->model != DeflectionModel::Matrix) return band;
  const DieBody& body = *run.body->body;
  for (int k = 0; k < 2; ++k) {
    if (body.matrix[k].empty()) continue;
    for (int i = 1; i <= kIntervals; ++i) {
      for (int column = 0; column < kMatrixColumns; ++column) {
        if (body.MatrixAt(k, i, column) == 0.0) continue;
        const int col = UnknownIndex(column % kStations + 1, column < kStations ? 1 : 3);
        band.below = std::max(band.below, EquationIndex(i, kComponents - 1) - col);
        band.above = std::max(band.above, col - EquationIndex(i, 0));
      }
    }
  }
  return band;
}

void Prepare(Die& die) {
  DieGeometry(die.state);
  if (die.state.input.thermal) StartThermal(die.state);
  die.run = ComputeRunConstants(die.state.input);
  InitialPass(die.state, die.run);
  InitialEstimate(die.state, die.run);
  const Real Qin = die.state.input.Qin;
  const Real P1 = PressureScale(die.state.P1Guess, 1.0);
  die.scale = {Qin, P1, Qin, PressureScale(die.state.P2Guess, P1)};
}

Die PreparedFrom(const ModelState& shot) {
  Die die;
  die.state = shot;
  die.run = ComputeRunConstants(shot.input);
  const Real Qin = shot.input.Qin;
  const Real P1 = PressureScale(shot.P1Guess, 1.0);
  die.scale = {Qin, P1, Qin, PressureScale(shot.P2Guess, P1)};
  return die;
}

std::optional<Die> PreparedDie(const DieInput& input) {
  Die die;
  die.state.input = input;
  if (!Evaluates([&] { Prepare(die); })) return std::nullopt;
  return die;
}

void Residual(const Die& die, const Profile& p, std::vector<double>& r) {
  UncheckedFirst([&](auto scalar) { ResidualOn<decltype(scalar)>(die, p, r); });
}

void ResidualAndJacobian(const Die& die, const Profile& p, std::vector<double>& r, BandedLinearSystem& J,
                         StepDerivatives& B) {
  UncheckedFirst([&](auto scalar) {
    using D = std::conditional_t<std::is_same_v<decltype(scalar), FastReal>, FastDerivative, Derivative>;
    ResidualAndJacobianOn<D>(die, p, r, J, B);
  });
}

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

Profile ProfileOf(const StationTable& t) { return {t.Q1, t.P1, t.Q2, t.P2}; }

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

}  // namespace tarnivel::precise
