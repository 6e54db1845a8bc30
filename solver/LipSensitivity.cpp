#include "solver/LipSensitivity.h"

#include <cmath>

#include "solver/BandedLinearSystem.h"
#include "solver/Dual.h"
#include "solver/FlowDerivatives.h"
#include "solver/NewtonSystem.h"

namespace tarnivel {

namespace {

using precise::kComponents;
using precise::kUnknowns;
// Both gaps the variables, as Newton's matrix model pass has them (a one-part
// dual is the parameter duals' type, whose input is dual too).
using GapDual = Dual<2, Real>;

// d step_c / d H_k[i] of every interval, in the system's scaled rows, per
// cm of gap: [interval][component].
using GapRows = std::array<std::array<double, kComponents>, kIntervals + 1>;

// The gaps of both slots at stations 1-100: those the die's body gives under
// the profile's pressures, or the rigid die's.
std::array<Column, 2> GapsOf(const precise::Die& die, const precise::Profile& p) {
  std::array<Column, 2> gaps{};
  if (die.run.body) {
    LoadedGaps<Real>(*die.run.body, p[1], p[3], gaps[0], gaps[1]);
  } else {
    gaps[0] = die.table().H1;
    gaps[1] = die.table().H2;
  }
  return gaps;
}

GapRows StepByGap(const precise::Die& die, const precise::Profile& p, int k) {
  const std::array<Column, 2> gaps = GapsOf(die, p);
  BasicFlowTerms<GapDual> terms(die.input());
  GapRows rows{};
  for (int i = 1; i <= kIntervals; ++i) {
    BasicStateVector<GapDual> y{};
    for (int c = 0; c < kComponents; ++c) y[c + 1] = GapDual(p[c][i]);
    BasicStationContext<GapDual> context = precise::IntervalContext<GapDual>(die, i, y[1], y[3]);
    context.H1 = GapDual::Variable(gaps[0][i], 0);
    context.H2 = GapDual::Variable(gaps[1][i], 1);
    precise::StepInterval(die, i, context, terms, y);
    for (int c = 0; c < kComponents; ++c) rows[i][c] = y[c + 1].d[k] / die.scale[c].v;
  }
  return rows;
}

// -dR/da_j: the bolt's gap change (cm per um of move) through each step.
std::vector<double> BoltRightHandSide(const GapRows& rows, const std::array<double, kStations + 1>& phi) {
  std::vector<double> rhs(kUnknowns, 0.0);
  for (int i = 1; i <= kIntervals; ++i) {
    const double cmPerUm = phi[i] * kCmPerUm;
    for (int c = 0; c < kComponents; ++c) rhs[precise::EquationIndex(i, c)] = -(rows[i][c] * cmPerUm);
  }
  return rhs;
}

// d(flow of component c at station s)/da from the solve, in cm3/s per um.
double FlowDerivative(const precise::Die& die, const std::vector<double>& dx, int s, int c) {
  if (s > kIntervals) return 0.0;  // the far end's flows are 0 whatever the bolts
  const int at = precise::UnknownIndex(s, c);
  return at < 0 ? 0.0 : dx[at] * die.scale[c].v;
}

}  // namespace

std::optional<LipDerivatives> LipFlowDerivatives(const ModelState& solved, int slot,
                                                 const LipInfluenceMatrix& influence) {
  const precise::Die die = precise::PreparedFrom(solved);
  const precise::Profile p = precise::ProfileOf(solved.table);
  std::vector<double> r(kUnknowns);
  const precise::JacobianBand band = precise::BandOf(die.run);
  BandedLinearSystem J(kUnknowns, band.below, band.above);
  precise::StepDerivatives B{};
  GapRows rows{};
  const bool evaluated = precise::Evaluates([&] {
    precise::ResidualAndJacobian(die, p, r, J, B);
    rows = StepByGap(die, p, slot - 1);
  });
  if (!evaluated || !J.Factor()) return std::nullopt;

  LipDerivatives out;
  out.qDiff2 = solved.table.Q_DIFF2;
  const double share = solved.input.Qin.v / kIntervals;  // the even exit flow of one interval
  out.byBolt.assign(kIntervals, std::vector<double>(influence.size(), 0.0));
  for (std::size_t j = 0; j < influence.size(); ++j) {
    std::vector<double> dx = BoltRightHandSide(rows, influence[j]);
    J.Solve(dx);
    for (int i = 1; i <= kIntervals; ++i) {
      const double dDelQ2 = FlowDerivative(die, dx, i, 0) - FlowDerivative(die, dx, i + 1, 0) +
                            FlowDerivative(die, dx, i, 2) - FlowDerivative(die, dx, i + 1, 2);
      const double pctPerUm = dDelQ2 / share * 100.0;
      if (!std::isfinite(pctPerUm)) return std::nullopt;
      out.byBolt[i - 1][j] = pctPerUm;
    }
  }
  return out;
}

}  // namespace tarnivel
