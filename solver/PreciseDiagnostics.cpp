#include "solver/PreciseDiagnostics.h"

#include <lapacke.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "solver/MarchingSweep.h"

namespace tarnivel::precise {

namespace {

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

}  // namespace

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

}  // namespace tarnivel::precise
