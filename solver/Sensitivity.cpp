#include "solver/Sensitivity.h"

#include <algorithm>
#include <cmath>

#include "solver/BandedLinearSystem.h"
#include "solver/DieBody.h"
#include "solver/Dual.h"
#include "solver/FieldTexts.h"
#include "solver/FlowDerivatives.h"
#include "solver/Geometry.h"
#include "solver/NewtonSystem.h"
#include "solver/PostProcess.h"
#include "solver/Rheology.h"
#include "solver/Thermal.h"

namespace tarnivel {

namespace {

using precise::kComponents;
using precise::kUnknowns;
using D = ParameterDual;
using DualColumn = std::array<D, kStations + 1>;

// The geometry columns the formulas read, with their derivatives.
struct DualGeometry {
  DualColumn X, A1, L1, Pe1, Dh1, H1, A2, L2, Pe2, Dh2, H2;
};

// The shift ratios r = aT(T) / aT(T_in) of the thermal model (Thermal.h) at
// the cavity cells and the slots' means, with their derivatives.
template <typename S>
struct BasicShiftColumns {
  std::array<S, kStations + 1> cavity1, cavity2, slot1, slot2;
};
using ShiftColumns = BasicShiftColumns<D>;

// The die with every input-side value a parameter dual: what the Newton
// system's formulas read of a Die (input(), table(), run), so that they run
// on it unchanged; with the thermal model, its shift ratios too.
struct ParameterDie {
  BasicDieInput<D> in;
  BasicRunConstants<D> run;
  DualGeometry geometry;
  const ShiftColumns* shifts = nullptr;

  const BasicDieInput<D>& input() const { return in; }
  const DualGeometry& table() const { return geometry; }
};

// A material's parameter in the die's input: a general law's through its
// relations; the plateau law's through parameters 16-19, which SetMelt made
// Eta0 aT^PowerN, Gamma0, PowerN and GammaCr / aT of the file's numbers.
void SeedMelt(const DieInput& input, MeltParameter parameter, BasicDieInput<D>& in) {
  const Melt& melt = *input.melt;
  if (melt.general()) {
    in.melt = melt.Seeded(parameter);
    return;
  }
  const MeltLaw& law = melt.law();
  const double lnShift = ShiftLogSlope(law.shift, melt.temperatureC(), parameter);
  const double lnAT = std::log(melt.shiftFactor());
  using P = MeltParameter;
  switch (parameter) {
    case P::PlateauEta0:
      in.Eta0.d[0] = input.Eta0.v / law.plateauEta0;
      break;
    case P::PlateauGamma0:
      in.Gamma0.d[0] = 1.0;
      break;
    case P::PlateauPowerN:
      in.PowerN.d[0] = 1.0;
      in.Eta0.d[0] = input.Eta0.v * lnAT;
      break;
    case P::PlateauGammaCr:
      in.GammaCr.d[0] = input.GammaCr.v / law.plateauGammaCr;
      break;
    default:  // the shift's parameters and the temperature, through aT
      in.Eta0.d[0] = input.Eta0.v * input.PowerN.v * lnShift;
      in.GammaCr.d[0] = -input.GammaCr.v * lnShift;
      break;
  }
}

// The die with `seeded` as the variable: the parameters, then EtaCr and Theta
// derived from them, the run's constants and the geometry, each by its own
// formula, so that the values are those of the solved die to the last bit.
ParameterDie SeededDie(const DieInput& input, const SensitivityParameter& seeded) {
  ParameterDie die;
  for (int k = 0; k < kParameterCount; ++k) {
    const Real value = input.*kParameters[k].member;
    die.in.*kParameterMembers<D>[k] =
        seeded.kind == SensitivityParameter::Kind::Die && seeded.index == k ? D::Variable(value, 0) : D(value);
  }
  die.in.melt = input.melt;
  if (seeded.kind == SensitivityParameter::Kind::Melt) SeedMelt(input, seeded.melt, die.in);
  // The inlet temperature is the melt's (its relations are at it).
  if (seeded.kind == SensitivityParameter::Kind::Thermal && seeded.index == 0) {
    SeedMelt(input, MeltParameter::Temperature, die.in);
  }
  die.in.EtaCr = PlateauViscosity(die.in);
  die.in.Theta = CavityInclination(die.in);
  die.run = ComputeRunConstants(die.in);
  DualGeometry& g = die.geometry;
  for (int i = 1; i <= kIntervals; ++i) {
    BasicIntervalGeometry<D&> interval{g.X[i],  g.A1[i], g.L1[i],  g.Pe1[i], g.Dh1[i], g.H1[i],
                                       g.A2[i], g.L2[i], g.Pe2[i], g.Dh2[i], g.H2[i]};
    IntervalGeometry(die.in, i, interval);
  }
  return die;
}

// A body number's unit in the body's own (cm/Pa, cm) per its file's unit
// (um/MPa, cm).
double OwnPerFileUnit(const BodyNumber& n) {
  return n.kind == BodyNumber::Kind::Compliance ? kCmPerPaPerUmPerMPa : 1.0;
}

const WidthProfile& BodyProfile(const DieBody& body, const BodyNumber& n) {
  return n.kind == BodyNumber::Kind::Compliance ? body.compliance[n.slot][n.cavity] : *body.machined[n.slot];
}

// Station i's value of a body profile (a machined gap or a compliance, as
// the run's body holds it at the stations) with its derivative: through the
// station's position X[i] when the profile varies, and through the profile's
// own point when `seeded` is one of its numbers.
D BodyValueAt(const WidthProfile& profile, double value, const D& X, const SensitivityParameter& seeded,
              const BodyNumber& self) {
  D v(value);
  v.d[0] = profile.SlopeAt(X.v.v) * X.d[0];
  const BodyNumber& n = seeded.body;
  if (seeded.kind == SensitivityParameter::Kind::Body && n.kind == self.kind && n.slot == self.slot &&
      n.cavity == self.cavity) {
    v.d[0] = v.d[0] + profile.WeightAt(n.point, X.v.v);
  }
  return v;
}

// The gaps under load of slots 1 and 2 at the solved pressures, held, with
// their derivatives with respect to the seeded parameter (as BodyGaps and
// LoadedGaps compute them, in the same order of operations).
using GapColumns = std::array<DualColumn, 2>;
GapColumns SeededGaps(const precise::Die& die, const precise::Profile& p, const ParameterDie& seeded,
                      const SensitivityParameter& parameter) {
  const DieBodyStations& b = *die.run.body;
  const DieBody& body = *b.body;
  GapColumns gaps{};
  for (int i = 1; i <= kIntervals; ++i) {
    const D& X = seeded.geometry.X[i];
    for (int k = 0; k < 2; ++k) {
      // A gap without a profile is H1 or H2 itself, with the parameter's derivative.
      const D machined = body.machined[k] ? BodyValueAt(*body.machined[k], b.machined[k][i].v, X, parameter,
                                                        {BodyNumber::Kind::MachinedGap, k, 0, 0})
                                          : (k == 0 ? seeded.in.H1 : seeded.in.H2);
      if (b.model == DeflectionModel::Matrix) {
        gaps[k][i] = machined + D(MatrixOpening<Real>(body, k, i, p[1], p[3]));
        continue;
      }
      const D c1 = BodyValueAt(body.compliance[k][0], b.compliance[k][0][i].v, X, parameter,
                               {BodyNumber::Kind::Compliance, k, 0, 0});
      const D c2 = BodyValueAt(body.compliance[k][1], b.compliance[k][1][i].v, X, parameter,
                               {BodyNumber::Kind::Compliance, k, 1, 0});
      gaps[k][i] = machined + (c1 * D(p[1][i]) + c2 * D(p[3][i]));
    }
  }
  return gaps;
}

// dR/dtheta in the Newton system's scaled rows: each interval's step from its
// station, held, with the parameter's derivative carried through the
// coefficients and the step.  The inlet flow Q1[1] is Qin itself.
std::vector<double> ResidualDerivative(const precise::Die& die, const precise::Profile& p, const ParameterDie& seeded,
                                       const SensitivityParameter& parameter) {
  std::vector<double> dR(kUnknowns, 0.0);
  BasicFlowTerms<D> terms(seeded.input());
  std::optional<GapColumns> gaps;
  if (die.run.body) gaps = SeededGaps(die, p, seeded, parameter);
  for (int i = 1; i <= kIntervals; ++i) {
    BasicStateVector<D> y{};
    for (int c = 0; c < kComponents; ++c) y[c + 1] = D(p[c][i]);
    if (i == 1) y[1] = seeded.in.Qin;
    BasicStationContext<D> context = precise::IntervalContext<D>(seeded, i, y[1], y[3], y[2], y[4]);
    if (gaps) {
      context.H1 = (*gaps)[0][i];
      context.H2 = (*gaps)[1][i];
    }
    precise::StepInterval(seeded, i, context, terms, y);
    for (int c = 0; c < kComponents; ++c) dR[precise::EquationIndex(i, c)] = y[c + 1].d[0] / die.scale[c].v;
  }
  // The far-end rows, Q1[101] = Q2[101] = 0, do not depend on any parameter.
  return dR;
}

// U and its derivative from the flows and their derivatives, through the
// update pass's leak flows and the post-processing's evenness.
D UniformityWithDerivative(const precise::Profile& p, const std::vector<double>& dx, const precise::Die& die,
                           const D& inletFlow) {
  DualColumn Q1{};
  DualColumn Q2{};
  for (int s = 1; s <= kStations; ++s) {
    Q1[s] = D(p[0][s]);
    Q2[s] = D(p[2][s]);
    const int q1 = precise::UnknownIndex(s, 0);
    const int q2 = precise::UnknownIndex(s, 2);
    if (q1 >= 0) Q1[s].d[0] = dx[q1] * die.scale[0].v;
    if (q2 >= 0) Q2[s].d[0] = dx[q2] * die.scale[2].v;
  }
  Q1[1] = inletFlow;
  DualColumn DelQ1{};
  DualColumn DelQ2{};
  for (int i = 1; i <= kIntervals; ++i) IntervalLeaks<D>(Q1, Q2, i, DelQ1[i], DelQ2[i]);
  D rms = 0.0;
  D uniformity = 0.0;
  ExitEvenness<D>(DelQ2, rms, uniformity);
  return uniformity;
}

// The flows and pressures of the profile at the stations with their
// derivatives dx (scaled unknowns); Q1[1] is the inlet flow.
struct DualProfile {
  DualColumn Q1, P1, Q2, P2;
};

DualProfile ProfileWithDerivative(const precise::Profile& p, const std::vector<double>& dx, const precise::Die& die,
                                  const D& inletFlow) {
  DualProfile out;
  std::array<DualColumn*, kComponents> columns{&out.Q1, &out.P1, &out.Q2, &out.P2};
  for (int s = 1; s <= kStations; ++s) {
    for (int c = 0; c < kComponents; ++c) {
      D& x = (*columns[c])[s];
      x = D(p[c][s]);
      const int k = precise::UnknownIndex(s, c);
      if (k >= 0) x.d[0] = dx[k] * die.scale[c].v;
    }
  }
  out.Q1[1] = inletFlow;
  return out;
}

// The die with its shift ratios as the variables (cavity 1's, cavity 2's,
// slot 1's, slot 2's: variables 0 to 3), for the Newton system's formulas.
struct RatioDie {
  const DieInput& in;
  const StationTable& t;
  const RunConstants& run;
  const BasicShiftColumns<StationDual>* shifts;

  const DieInput& input() const { return in; }
  const StationTable& table() const { return t; }
};

// dR/dr in the Newton system's scaled rows, [interval][component][ratio]:
// interval i's step reads its own four ratios only, so one pass of duals
// seeded on all of them at once gives every interval's block.
using RatioBlocks = std::array<std::array<std::array<double, 4>, kComponents>, kIntervals + 1>;

RatioBlocks RatioDerivatives(const precise::Die& die, const precise::Profile& p, const HeatTable& h) {
  BasicShiftColumns<StationDual> shifts;
  for (int i = 1; i <= kIntervals; ++i) {
    shifts.cavity1[i] = StationDual::Variable(h.shiftC1[i], 0);
    shifts.cavity2[i] = StationDual::Variable(h.shiftC2[i], 1);
    shifts.slot1[i] = StationDual::Variable(h.shiftS1[i], 2);
    shifts.slot2[i] = StationDual::Variable(h.shiftS2[i], 3);
  }
  const RatioDie ratios{die.input(), die.table(), die.run, &shifts};
  BasicFlowTerms<StationDual> terms(die.input());
  RatioBlocks blocks{};
  for (int i = 1; i <= kIntervals; ++i) {
    BasicStateVector<StationDual> y{};
    for (int c = 0; c < kComponents; ++c) y[c + 1] = StationDual(p[c][i]);
    const BasicStationContext<StationDual> context =
        precise::IntervalContext<StationDual>(ratios, i, y[1], y[3], y[2], y[4]);
    precise::StepInterval(ratios, i, context, terms, y);
    for (int c = 0; c < kComponents; ++c) {
      for (int k = 0; k < 4; ++k) blocks[i][c][k] = y[c + 1].d[k] / die.scale[c].v;
    }
  }
  return blocks;
}

// The thermal part of the sensitivities (Sensitivity.h): the linearised
// alternation of the flows' and the temperatures' solves.
class ThermalLinearisation {
 public:
  ThermalLinearisation(const ModelState& solved, const precise::Die& die, const precise::Profile& p,
                       BandedLinearSystem& J)
      : solved_(solved),
        die_(die),
        p_(p),
        J_(J),
        ratioBlocks_(RatioDerivatives(die, p, solved.heat)),
        viscositySlopes_(ViscositySlopesOf()) {}

  // dx for `parameter` (scaled unknowns), solved to the fixed point; throws
  // FloatingPointFault when the rounds do not settle.
  std::vector<double> Solve(const ParameterDie& seeded, const SensitivityParameter& parameter) {
    const Directs directs = DirectsOf(parameter);
    Temperatures dT{};
    // R_theta and the ratios' share at fixed temperatures, once: the rounds
    // add R_r r dlnaT/dT dT from the ratios' blocks.
    ParameterDie shifted = seeded;
    ShiftColumns shifts = ShiftsFor(dT, directs);
    shifted.shifts = &shifts;
    const std::vector<double> fixed = ResidualDerivative(die_, p_, shifted, parameter);
    // The cavity viscosities the same way: their share at fixed flows and
    // temperatures, to which the rounds add their slopes' share.
    const Viscosities fixedViscosities = ViscositiesOf(shifted);
    for (int round = 1; round <= kMaxRounds; ++round) {
      std::vector<double> dx = fixed;
      AddRatioShare(dT, directs, dx);
      for (double& entry : dx) entry = -entry;
      J_.Solve(dx);
      const Temperatures next = BalanceDerivative(shifted, parameter, dx, Moved(fixedViscosities, dx, dT, directs));
      double change = 0;
      double largest = 0;
      for (int c = 0; c < 4; ++c) {
        for (int i = 1; i <= kIntervals; ++i) {
          change = std::max(change, std::abs(next[c][i] - dT[c][i]));
          largest = std::max(largest, std::abs(next[c][i]));
        }
      }
      if (change <= kAgreement * largest) return dx;
      dT = next;
    }
    RaiseFault(FloatingPointFault::Kind::InvalidOperation);
  }

 private:
  static constexpr int kMaxRounds = 60;
  static constexpr double kAgreement = 1e-13;
  // dT (K per unit of the parameter) of the cavity cells and the slots'
  // means, as the shift ratios' columns take them.
  using Temperatures = std::array<std::array<double, kStations + 1>, 4>;
  // d ln r / dtheta at fixed temperatures, and d ln aT / dT, per column.
  struct Directs {
    Temperatures direct{};
    Temperatures slope{};
  };

  std::array<const Column*, 4> TemperatureColumns() const {
    const HeatTable& h = solved_.heat;
    return {&h.cavity1, &h.cavity2, &h.slot1Mean, &h.slot2Mean};
  }
  std::array<const Column*, 4> RatioColumns() const {
    const HeatTable& h = solved_.heat;
    return {&h.shiftC1, &h.shiftC2, &h.shiftS1, &h.shiftS2};
  }

  // r = aT(T) / aT(T_in): a material's parameter moves both shifts, the
  // inlet temperature the denominator's (and the balance's inlet).
  Directs DirectsOf(const SensitivityParameter& parameter) const {
    const Melt& melt = *solved_.input.melt;
    const MeltLaw& law = melt.law();
    const double inletC = melt.temperatureC();
    using P = MeltParameter;
    double inletSlope = 0;
    P own = P::None;
    if (parameter.kind == SensitivityParameter::Kind::Melt) {
      own = parameter.melt;
      inletSlope = LawShiftLogSlope(law, inletC, 0.0, own);
    } else if (parameter.kind == SensitivityParameter::Kind::Thermal && parameter.index == 0) {
      inletSlope = LawShiftLogSlope(law, inletC, 0.0, P::Temperature);
    }
    Directs d;
    const auto columns = TemperatureColumns();
    for (int c = 0; c < 4; ++c) {
      for (int i = 1; i <= kIntervals; ++i) {
        const double T = (*columns[c])[i].v;
        d.slope[c][i] = LawShiftLogSlope(law, T, 0.0, P::Temperature);
        d.direct[c][i] = (own == P::None ? 0.0 : LawShiftLogSlope(law, T, 0.0, own)) - inletSlope;
      }
    }
    return d;
  }

  // The cavity viscosities r eta(r Gamma(Q), P) of both cavities' stations.
  struct Viscosities {
    DualColumn cavity1, cavity2;
  };
  // Their slopes with respect to Q, P and r, [cavity][station][Q, P, r].
  using ViscositySlopes = std::array<std::array<std::array<double, 3>, kStations + 1>, 2>;

  ViscositySlopes ViscositySlopesOf() const {
    const DieInput& in = die_.input();
    const StationTable& t = die_.table();
    const HeatTable& h = solved_.heat;
    ViscositySlopes slopes{};
    for (int i = 1; i <= kIntervals; ++i) {
      for (int k = 0; k < 2; ++k) {
        const int flow = k == 0 ? 0 : 2;  // Q1, Q2; their pressures follow
        const StationDual Q = StationDual::Variable(p_[flow][i], 0);
        const StationDual P = StationDual::Variable(p_[flow + 1][i], 1);
        const StationDual r = StationDual::Variable(k == 0 ? h.shiftC1[i] : h.shiftC2[i], 2);
        const StationDual rate = k == 0 ? CavityShearRate<StationDual>(Q, in.Lambda1, t.A1[i], t.Dh1[i])
                                        : CavityShearRate<StationDual>(Q, in.Lambda2, t.A2[i], t.Dh2[i]);
        const StationDual v = r * precise::StationCavityViscosity<StationDual>(in, die_.run, r * rate, P);
        slopes[k][i] = {v.d[0], v.d[1], v.d[2]};
      }
    }
    return slopes;
  }

  // The viscosities of the seeded die at the solution's flows and its ratios.
  Viscosities ViscositiesOf(const ParameterDie& seeded) const {
    const BasicDieInput<D>& in = seeded.in;
    const DualGeometry& g = seeded.geometry;
    Viscosities v;
    for (int i = 1; i <= kIntervals; ++i) {
      const D Q1 = i == 1 ? in.Qin : D(p_[0][i]);
      const D& r1 = seeded.shifts->cavity1[i];
      const D& r2 = seeded.shifts->cavity2[i];
      v.cavity1[i] = r1 * precise::StationCavityViscosity<D>(
                              in, seeded.run, r1 * CavityShearRate<D>(Q1, in.Lambda1, g.A1[i], g.Dh1[i]), D(p_[1][i]));
      v.cavity2[i] =
          r2 * precise::StationCavityViscosity<D>(
                   in, seeded.run, r2 * CavityShearRate<D>(D(p_[2][i]), in.Lambda2, g.A2[i], g.Dh2[i]), D(p_[3][i]));
    }
    return v;
  }

  // `fixed` with the share of dx and of the ratios' change with dT.
  Viscosities Moved(const Viscosities& fixed, const std::vector<double>& dx, const Temperatures& dT,
                    const Directs& d) const {
    Viscosities v = fixed;
    const auto ratios = RatioColumns();
    for (int k = 0; k < 2; ++k) {
      DualColumn& column = k == 0 ? v.cavity1 : v.cavity2;
      for (int i = 1; i <= kIntervals; ++i) {
        const int flow = k == 0 ? 0 : 2;  // Q1, Q2; their pressures follow
        const int q = precise::UnknownIndex(i, flow);
        const int pressure = precise::UnknownIndex(i, flow + 1);
        const double dQ = q >= 0 ? dx[q] * die_.scale[flow].v : 0.0;  // Q1[1] is Qin's, in `fixed`
        const double dP = pressure >= 0 ? dx[pressure] * die_.scale[flow + 1].v : 0.0;
        const double dr = (*ratios[k])[i].v * (d.slope[k][i] * dT[k][i]);
        const std::array<double, 3>& s = viscositySlopes_[k][i];
        column[i].d[0] += s[0] * dQ + s[1] * dP + s[2] * dr;
      }
    }
    return v;
  }

  // A die body's gaps under load (DieBody.h), as the energy balance reads
  // them, with their derivatives: the parameter's at the solution's
  // pressures (SeededGaps, the residual's), and the pressures' own dP
  // through the compliances.
  GapColumns LoadedGaps(const ParameterDie& seeded, const SensitivityParameter& parameter, const DualProfile& q) const {
    GapColumns gaps = SeededGaps(die_, p_, seeded, parameter);
    const DieBodyStations& body = *die_.run.body;
    for (int i = 1; i <= kIntervals; ++i) {
      for (int k = 0; k < 2; ++k) {
        const D opening = body.model == DeflectionModel::Matrix ? MatrixOpening<D>(*body.body, k, i, q.P1, q.P2)
                                                                : LocalOpening<D>(body, k, i, q.P1[i], q.P2[i]);
        gaps[k][i].d[0] += opening.d[0];
      }
    }
    return gaps;
  }

  // dx += R_r dr for the ratios' change with the temperatures, r dlnaT/dT dT.
  void AddRatioShare(const Temperatures& dT, const Directs& d, std::vector<double>& dR) const {
    const auto ratios = RatioColumns();
    for (int i = 1; i <= kIntervals; ++i) {
      std::array<double, 4> dr{};
      for (int k = 0; k < 4; ++k) dr[k] = (*ratios[k])[i].v * (d.slope[k][i] * dT[k][i]);
      for (int c = 0; c < kComponents; ++c) {
        double sum = 0.0;
        for (int k = 0; k < 4; ++k) sum += ratioBlocks_[i][c][k] * dr[k];
        dR[precise::EquationIndex(i, c)] += sum;
      }
    }
  }

  ShiftColumns ShiftsFor(const Temperatures& dT, const Directs& d) const {
    ShiftColumns shifts;
    std::array<DualColumn*, 4> out{&shifts.cavity1, &shifts.cavity2, &shifts.slot1, &shifts.slot2};
    const auto ratios = RatioColumns();
    for (int c = 0; c < 4; ++c) {
      for (int i = 1; i <= kIntervals; ++i) {
        const double r = (*ratios[c])[i].v;
        D& x = (*out[c])[i];
        x = D((*ratios[c])[i]);
        x.d[0] = r * (d.slope[c][i] * dT[c][i] + d.direct[c][i]);
      }
    }
    return shifts;
  }

  // A thermal number's dual: seeded when it is the parameter.
  static D ThermalNumber(double value, const SensitivityParameter& parameter, int index) {
    D x(value);
    if (parameter.kind == SensitivityParameter::Kind::Thermal && parameter.index == index) x.d[0] = 1.0;
    return x;
  }

  // dT = E_x dx + E_theta: the energy balance on the flows with their
  // derivatives dx, the cavity viscosities r eta(r Gamma) at the shift ratios
  // with theirs, and the parameter's own share.
  Temperatures BalanceDerivative(const ParameterDie& seeded, const SensitivityParameter& parameter,
                                 const std::vector<double>& dx, const Viscosities& viscosities) const {
    const ThermalSetup& setup = *solved_.input.thermal;
    const DualProfile q = ProfileWithDerivative(p_, dx, die_, seeded.in.Qin);
    const DualGeometry& g = seeded.geometry;
    const BasicDieInput<D>& in = seeded.in;
    std::optional<GapColumns> loaded;
    if (die_.run.body) loaded = LoadedGaps(seeded, parameter, q);
    BalanceInput<D> b;
    for (int i = 1; i <= kStations; ++i) {
      b.Q1[i] = q.Q1[i];
      b.P1[i] = q.P1[i];
      b.Q2[i] = q.Q2[i];
      b.P2[i] = q.P2[i];
      b.A1[i] = g.A1[i];
      b.L1[i] = g.L1[i];
      b.Pe1[i] = g.Pe1[i];
      b.Dh1[i] = g.Dh1[i];
      b.H1[i] = g.H1[i];
      b.A2[i] = g.A2[i];
      b.L2[i] = g.L2[i];
      b.Pe2[i] = g.Pe2[i];
      b.Dh2[i] = g.Dh2[i];
      b.H2[i] = g.H2[i];
    }
    for (int i = 1; i <= kIntervals; ++i) {
      IntervalLeaks<D>(q.Q1, q.Q2, i, b.DelQ1[i], b.DelQ2[i]);
      b.viscosity1[i] = viscosities.cavity1[i];
      b.viscosity2[i] = viscosities.cavity2[i];
      if (loaded) {
        b.H1[i] = (*loaded)[0][i];
        b.H2[i] = (*loaded)[1][i];
      }
      const int zone = solved_.heat.zone[i];
      b.wall[i] = ThermalNumber(solved_.heat.wall[i].v, parameter, 2 + zone);
    }
    b.Lambda1 = in.Lambda1;
    b.Lambda2 = in.Lambda2;
    b.cosTheta = Cos(in.Theta);
    b.rho = setup.densityKgPerM3 > 0.0 ? D(setup.densityKgPerM3) : 1000.0 * in.Rho;
    b.DelX = seeded.run.DelX;
    b.inletC = ThermalNumber(setup.inletC, parameter, 0);
    b.slotNusselt = setup.adiabatic ? D(0.0) : ThermalNumber(setup.slotNusselt, parameter, 1);
    b.cavityNusselt = setup.adiabatic ? D(0.0) : ThermalNumber(setup.cavityNusselt, parameter, 2);
    const BalanceOutput<D> out = EnergyBalanceDerivative(setup, b);
    Temperatures dT{};
    const std::array<const DualColumn*, 4> columns{&out.cavity1, &out.cavity2, &out.slot1Mean, &out.slot2Mean};
    for (int c = 0; c < 4; ++c) {
      for (int i = 1; i <= kIntervals; ++i) dT[c][i] = (*columns[c])[i].d[0];
    }
    return dT;
  }

  const ModelState& solved_;
  const precise::Die& die_;
  const precise::Profile& p_;
  BandedLinearSystem& J_;
  RatioBlocks ratioBlocks_;
  ViscositySlopes viscositySlopes_;
};

double Elasticity(double value, double base, double derivative) {
  return value == 0.0 ? 0.0 : value / base * derivative;
}

}  // namespace

namespace {

// Parameters 16-19: the melt's, when a material gives it.
bool IsMeltParameter(int k) {
  const auto member = kParameters[k].member;
  return member == &DieInput::Eta0 || member == &DieInput::Gamma0 || member == &DieInput::PowerN ||
         member == &DieInput::GammaCr;
}

}  // namespace

namespace {

// H1 or H2 where the body machines that slot to a profile: then no input.
bool IsMachinedGap(const DieBody* body, int k) {
  if (body == nullptr) return false;
  const auto member = kParameters[k].member;
  return (member == &DieInput::H1 && body->machined[0]) || (member == &DieInput::H2 && body->machined[1]);
}

// The body's numbers, in the order SensitivityParameters gives them.
void AddBodyNumbers(const DieBody& body, std::vector<SensitivityParameter>& all) {
  if (body.model == DeflectionModel::Local) {
    for (int k = 0; k < 2; ++k) {
      for (int m = 0; m < 2; ++m) {
        for (std::size_t j = 0; j < body.compliance[k][m].x.size(); ++j) {
          all.push_back(SensitivityParameter::OfBody({BodyNumber::Kind::Compliance, k, m, j}));
        }
      }
    }
  }
  for (int k = 0; k < 2; ++k) {
    if (!body.machined[k]) continue;
    for (std::size_t j = 0; j < body.machined[k]->x.size(); ++j) {
      all.push_back(SensitivityParameter::OfBody({BodyNumber::Kind::MachinedGap, k, 0, j}));
    }
  }
}

}  // namespace

std::vector<SensitivityParameter> SensitivityParameters(const ModelState& state) {
  const Melt* material = state.input.melt.get();
  const DieBody* body = state.input.dieBody.get();
  std::vector<SensitivityParameter> all;
  all.reserve(kParameterCount);
  for (int k = 0; k < kParameterCount; ++k) {
    if ((!material || !IsMeltParameter(k)) && !IsMachinedGap(body, k)) all.push_back(SensitivityParameter::OfDie(k));
  }
  const ThermalSetup* thermal = state.input.thermal.get();
  if (material) {
    for (MeltParameter p : MeltParameters(material->law())) {
      // With a thermal model the inlet temperature is the melt's.
      if (thermal == nullptr || p != MeltParameter::Temperature) all.push_back(SensitivityParameter::OfMelt(p));
    }
  }
  if (body != nullptr) AddBodyNumbers(*body, all);
  if (thermal != nullptr) {
    for (int k = 0; k < 3 + thermal->zones(); ++k) all.push_back(SensitivityParameter::OfThermal(k));
  }
  return all;
}

std::string SensitivityParameterName(const SensitivityParameter& parameter) {
  if (parameter.kind == SensitivityParameter::Kind::Melt) return std::string(MeltParameterName(parameter.melt));
  if (parameter.kind == SensitivityParameter::Kind::Die) return std::string(kParameters[parameter.index].name);
  if (parameter.kind == SensitivityParameter::Kind::Thermal) return std::string(ThermalParameterName(parameter.index));
  const BodyNumber& n = parameter.body;
  const std::string slot = "slot" + std::to_string(n.slot + 1);
  const std::string key = n.kind == BodyNumber::Kind::Compliance
                              ? slot + (n.cavity == 0 ? "_per_P1" : "_per_P2") + "_um_per_MPa"
                              : slot + "_gap";
  return key;
}

std::string SensitivityParameterName(const ModelState& state, const SensitivityParameter& parameter) {
  std::string name = SensitivityParameterName(parameter);
  if (parameter.kind != SensitivityParameter::Kind::Body) return name;
  if (BodyProfile(*state.input.dieBody, parameter.body).x.size() == 1) return name;
  return name + "[" + std::to_string(parameter.body.point + 1) + "]";
}

double SensitivityParameterValue(const ModelState& state, const SensitivityParameter& parameter) {
  if (parameter.kind == SensitivityParameter::Kind::Melt) {
    const Melt& melt = *state.input.melt;
    return MeltParameterValue(melt.law(), melt.temperatureC(), parameter.melt);
  }
  if (parameter.kind == SensitivityParameter::Kind::Thermal) {
    ThermalSetup setup = *state.input.thermal;
    const double* value = ThermalParameterOf(setup, parameter.index);
    return value != nullptr ? *value : 0.0;
  }
  if (parameter.kind == SensitivityParameter::Kind::Body) {
    const BodyNumber& n = parameter.body;
    return BodyProfile(*state.input.dieBody, n).value[n.point] / OwnPerFileUnit(n);
  }
  return (state.input.*kParameters[parameter.index].member).v;
}

std::optional<Sensitivities> DieSensitivities(const ModelState& solved,
                                              const std::vector<SensitivityParameter>& parameters) {
  const precise::Die die = precise::PreparedFrom(solved);
  const precise::Profile p = precise::ProfileOf(solved.table);
  std::vector<double> r(kUnknowns);
  const precise::JacobianBand band = precise::BandOf(die.run);  // a matrix body's coupling widens it
  BandedLinearSystem J(kUnknowns, band.below, band.above);
  precise::StepDerivatives B{};
  if (!precise::Evaluates([&] { precise::ResidualAndJacobian(die, p, r, J, B); }) || !J.Factor()) return std::nullopt;

  std::optional<ThermalLinearisation> thermal;
  if (solved.input.thermal && !precise::Evaluates([&] { thermal.emplace(solved, die, p, J); })) return std::nullopt;

  Sensitivities out;
  out.uniformity = solved.Uniformity.v;
  out.entrancePressurePa = solved.table.P1[1].v;
  for (const SensitivityParameter& parameter : parameters) {
    ParameterSensitivity s;
    s.parameter = parameter;
    s.name = SensitivityParameterName(solved, parameter);
    s.value = SensitivityParameterValue(solved, parameter);
    bool finite = precise::Evaluates([&] {
      const ParameterDie seeded = SeededDie(solved.input, parameter);
      std::vector<double> dx;
      if (thermal) {
        dx = thermal->Solve(seeded, parameter);
      } else {
        dx = ResidualDerivative(die, p, seeded, parameter);
        for (double& entry : dx) entry = -entry;
        J.Solve(dx);
      }
      s.dP1 = dx[precise::UnknownIndex(1, 1)] * die.scale[1].v;
      s.dU = UniformityWithDerivative(p, dx, die, seeded.in.Qin).d[0];
      if (parameter.kind == SensitivityParameter::Kind::Body) {
        // Per the file's unit: the seed was one of the body's own.
        s.dU = s.dU * OwnPerFileUnit(parameter.body);
        s.dP1 = s.dP1 * OwnPerFileUnit(parameter.body);
      }
    });
    finite = finite && std::isfinite(s.dU) && std::isfinite(s.dP1);
    if (!finite) return std::nullopt;
    s.elasticityU = Elasticity(s.value, out.uniformity, s.dU);
    s.elasticityP1 = Elasticity(s.value, out.entrancePressurePa, s.dP1);
    out.parameters.push_back(std::move(s));
  }
  return out;
}

}  // namespace tarnivel
