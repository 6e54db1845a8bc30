#include "solver/NewtonSystem.h"

#include <cmath>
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

}  // namespace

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
