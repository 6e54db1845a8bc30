// The thermal model's stages (see Thermal.h for the model and its units).
#include "solver/Thermal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>

#include "solver/FastReal.h"
#include "solver/Melt.h"
#include "solver/MeltLaw.h"

namespace tarnivel {

namespace {

constexpr double kPaCm3PerSPerWatt = 1e6;  // 1 W = 1e6 Pa.cm3/s
constexpr double kCm2PerM2 = 1e4;
constexpr double kCmPerM = 100.0;

// Below this beta the factors g and (1 - g) / beta are their series: the
// closed forms lose digits to cancellation there.
constexpr double kSeriesBeta = 0.01;

// The type of the slot factors and of the cells' system for the scalar S:
// plain doubles for Real and FastReal (the solver's passes), the parameter
// dual itself for the sensitivities, which differentiate through them.
template <typename S>
struct EntryOf {
  using type = double;
  static double Of(const S& x) { return x.v; }
  static bool IsZero(double x) { return x == 0.0; }
  static double Value(double x) { return x; }
};
template <>
struct EntryOf<ParameterDual> {
  using type = ParameterDual;
  static ParameterDual Of(const ParameterDual& x) { return x; }
  static bool IsZero(const ParameterDual& x) { return x.v.v == 0.0 && x.d[0] == 0.0; }
  static double Value(const ParameterDual& x) { return x.v.v; }
};
template <typename S>
using Entry = typename EntryOf<S>::type;

// e^-beta, g(beta) = (1 - e^-beta) / beta and m(beta) = (1 - g(beta)) / beta:
// T_out = Tw + (T_in - Tw) e^-beta + rise g, T_mean = Tw + (T_in - Tw) g + rise m.
template <typename E = double>
struct SlotFactors {
  E decay = 1.0;   // e^-beta
  E outlet = 1.0;  // g: the outlet's share of the adiabatic rise
  E mean = 0.5;    // m: the mean's share of the adiabatic rise
};

SlotFactors<> FactorsOf(double beta) {
  SlotFactors<> f;
  if (std::isinf(beta)) return {0.0, 0.0, 0.0};
  if (beta < kSeriesBeta) {
    // g = sum (-beta)^k / (k + 1)!, m = sum (-beta)^k / (k + 2)!, k = 0..7:
    // the first term left out is below 1e-20 of the sum.
    double term = 1.0;  // (-beta)^k
    double g = 0.0;
    double m = 0.0;
    double factorial = 1.0;  // (k + 1)!
    for (int k = 0; k <= 7; ++k) {
      g += term / factorial;
      m += term / (factorial * (k + 2));
      term *= -beta;
      factorial *= k + 2;
    }
    f.decay = std::exp(-beta);
    f.outlet = g;
    f.mean = m;
    return f;
  }
  f.decay = std::exp(-beta);
  f.outlet = -std::expm1(-beta) / beta;
  f.mean = (1.0 - f.outlet) / beta;
  return f;
}

// d/dbeta of the factors: de/dbeta = -e, dg/dbeta = (e - g) / beta and
// dm/dbeta = -(dg/dbeta + m) / beta, below kSeriesBeta their series
// sum k (-beta)^(k-1) (-1) / (k + 1)! and / (k + 2)!, k = 1..8.
SlotFactors<> FactorSlopesOf(double beta, const SlotFactors<>& f) {
  if (std::isinf(beta)) return {0.0, 0.0, 0.0};
  SlotFactors<> s;
  s.decay = -f.decay;
  if (beta < kSeriesBeta) {
    double term = -1.0;      // -(-beta)^(k-1)
    double factorial = 2.0;  // (k + 1)!
    double g = 0.0;
    double m = 0.0;
    for (int k = 1; k <= 8; ++k) {
      g += k * term / factorial;
      m += k * term / (factorial * (k + 2));
      term *= -beta;
      factorial *= k + 2;
    }
    s.outlet = g;
    s.mean = m;
    return s;
  }
  s.outlet = (f.decay - f.outlet) / beta;
  s.mean = -(s.outlet + f.mean) / beta;
  return s;
}

// beta = 2 h_s L / (rho cp q) and its derivative along the seeded parameter
// (0 but for the sensitivities' duals).
struct Beta {
  double value = 0;
  double slope = 0;
};

// The factors at beta, as the scalar S carries them.
template <typename S>
SlotFactors<Entry<S>> FactorsAt(const Beta& beta) {
  const SlotFactors<> f = FactorsOf(beta.value);
  if constexpr (std::is_same_v<Entry<S>, double>) {
    return f;
  } else {
    const SlotFactors<> slope = FactorSlopesOf(beta.value, f);
    const auto dual = [&](double value, double derivative) {
      ParameterDual x{Real(value)};
      x.d[0] = derivative * beta.slope;
      return x;
    };
    return {dual(f.decay, slope.decay), dual(f.outlet, slope.outlet), dual(f.mean, slope.mean)};
  }
}

// One slot of one interval, with its flow direction settled; S is Real, or
// FastReal for the unchecked pass, or the sensitivities' dual.
template <typename S>
struct SlotFlow {
  S flow = 0.0;  // cm3/s, |DelQ|
  S rise = 0.0;  // K, dp / (rho cp) in the flow's direction
  S wall = 0.0;  // deg C (above the reference in the balance)
  SlotFactors<Entry<S>> factors;

  // T_out = Tw (1 - e) + e T_in + rise g: the part without T_in.
  S OutletConstant() const { return wall * (1.0 - factors.decay) + rise * factors.outlet; }
  S Outlet(S inlet) const { return OutletConstant() + inlet * factors.decay; }
  S Mean(S inlet) const { return wall * (1.0 - factors.outlet) + inlet * factors.outlet + rise * factors.mean; }
};

// beta = 2 h_s L / (rho cp q) with h_s = Nu_s k / (2 H): Nu_s k (L / H) / (rho cp q 1e-4),
// q = |DelQ| / DelX in cm2/s (1e-4 m2/s per cm2/s); L / H the same in cm as in m.
template <typename S>
Beta SlotBeta(const S& nusselt, double conductivity, S L, S H, S rhoCp, S flow, S DelX) {
  // A dual's Nusselt number of 0 still has its slope.
  if (EntryOf<S>::Value(EntryOf<S>::Of(nusselt)) == 0.0 && std::is_same_v<Entry<S>, double>) return {};
  if (EntryOf<S>::Value(EntryOf<S>::Of(flow)) == 0.0) return {std::numeric_limits<double>::infinity(), 0.0};
  const S q = flow / DelX;  // cm2/s
  const S beta = nusselt * conductivity * (L / H) / (rhoCp * (q / kCm2PerM2));
  if constexpr (std::is_same_v<Entry<S>, double>) {
    return {beta.v, 0.0};
  } else {
    return {beta.v.v, beta.d[0]};
  }
}

// The friction term of the flow derivatives at station i (Pa/cm), in their
// order of operations: (eta Q Pe^2 lambda) / (8 A^3) [/ cos theta for cavity 1].
template <typename S>
S Friction1(const BalanceInput<S>& in, int i) {
  const S Pe1 = in.Pe1[i];
  const S A1 = in.A1[i];
  return (in.viscosity1[i] * in.Q1[i] * Pe1 * Pe1 * in.Lambda1) / (8.0 * A1 * A1 * A1) / in.cosTheta;
}

template <typename S>
S Friction2(const BalanceInput<S>& in, int i) {
  const S Pe2 = in.Pe2[i];
  const S A2 = in.A2[i];
  return (in.viscosity2[i] * in.Q2[i] * Pe2 * Pe2 * in.Lambda2) / (8.0 * A2 * A2 * A2);
}

// hA of a cavity cell (Pa.cm3/(s.K)): h_c = Nu_c k / (Dh / 100) W/(m2.K) over
// the wall Pe DelX cm2 (1e-4 m2), 1e6 Pa.cm3/s per W.
template <typename S>
S CavityWallConductance(const S& nusselt, double conductivity, S Dh, S Pe, S DelX) {
  const S h = nusselt * conductivity / (Dh / kCmPerM);  // W/(m2.K)
  return h * (Pe * DelX / kCm2PerM2) * kPaCm3PerSPerWatt;
}

// The unknowns of the cells' system: Tc1[i] and Tc2[i] side by side, so that
// a cell touches only its neighbours in the band (two either side).
constexpr int kCells = 2 * kIntervals;
constexpr int kHalfBand = 2;
int Cell1(int i) { return 2 * (i - 1); }
int Cell2(int i) { return 2 * (i - 1) + 1; }

// The cells' system: five diagonals, eliminated in order without pivoting.
// Its matrix is an M-matrix: each diagonal entry, rho cp times the cell's
// outflows plus its wall's conductance, is positive and at least the sum of
// the magnitudes of the row's other entries, rho cp times the inflows (times
// e^-beta < 1 for a slot's), which carry the same flow; elimination keeps
// that dominance and every pivot positive, so it needs no row exchanges and
// stays within the band.  (A general banded LU with pivoting, LAPACK's,
// costs several times more on a band this narrow, and the balance runs after
// every sweep of the shooting iteration.)  On the sensitivities' duals the
// same elimination carries the derivative: A dT = db - dA T, to the bit of
// the forward-mode rule.
template <typename E>
class CellSystem {
  using Of = EntryOf<std::conditional_t<std::is_same_v<E, double>, Real, E>>;

 public:
  E& At(int row, int col) { return band_[row][col - row + kHalfBand]; }
  const E& At(int row, int col) const { return band_[row][col - row + kHalfBand]; }

  // Solves in place; false when a pivot is not positive (a cell that no
  // flow and no wall reaches).
  bool Solve(std::array<E, kCells>& b) {
    for (int k = 0; k < kCells; ++k) {
      const E pivot = At(k, k);
      if (!(Of::Value(pivot) > 0.0)) return false;
      for (int r = k + 1; r <= std::min(kCells - 1, k + kHalfBand); ++r) {
        const E factor = At(r, k) / pivot;
        if (Of::IsZero(factor)) continue;
        for (int c = k; c <= std::min(kCells - 1, k + kHalfBand); ++c) At(r, c) = At(r, c) - factor * At(k, c);
        b[r] = b[r] - factor * b[k];
      }
    }
    for (int k = kCells - 1; k >= 0; --k) {
      E sum = b[k];
      for (int c = k + 1; c <= std::min(kCells - 1, k + kHalfBand); ++c) sum = sum - At(k, c) * b[c];
      b[k] = sum / At(k, k);
    }
    return true;
  }

 private:
  std::array<std::array<E, 2 * kHalfBand + 1>, kCells> band_{};
};

// One row of the cells' system in the making: the coefficient of its own
// temperature (outflows and wall), the others', and the known part.
template <typename S>
struct CellRow {
  using E = Entry<S>;
  CellSystem<E>& A;
  std::array<E, kCells>& b;
  int row;
  S rhoCp;

  static E Of(const S& x) { return EntryOf<S>::Of(x); }
  void Outflow(S flow) const { A.At(row, row) = A.At(row, row) + Of(rhoCp * flow); }
  void InflowFrom(int cell, S flow, const E& share = 1.0) const {
    A.At(row, cell) = A.At(row, cell) - Of(rhoCp * flow * share);
  }
  void Known(S power) const { b[row] = b[row] + Of(power); }
  void Wall(S conductance, S wall) const {
    A.At(row, row) = A.At(row, row) + Of(conductance);
    b[row] = b[row] + Of(conductance * wall);
  }
  // A crossing of `flow` (cm3/s, positive towards the far end) at the station
  // between the cell before it, `before`, and the cell after it, `after`;
  // the row's cell is one of them.
  void Crossing(S flow, int before, int after) const {
    const bool fromHere = (flow > 0.0) == (before == row);
    if (fromHere) {
      Outflow(Abs(flow));
    } else {
      InflowFrom(flow > 0.0 ? before : after, Abs(flow));
    }
  }
};

// Runs pass(S{}) with S = FastReal while the fault flags are watched, and
// again with S = Real when one was raised: the checked pass raises the fault
// where it happens (FastReal.h).  A pass writes all of its results.
template <typename Pass>
void UncheckedFirst(Pass&& pass) {
  if constexpr (FaultWatch::available) {
    FaultWatch watch;
    bool faulted = false;
    try {
      pass(FastReal{});
    } catch (const FloatingPointFault&) {
      faulted = true;
    }
    if (!faulted && !watch.Raised()) return;
  }
  pass(Real{});
}

// What the balance reads of the state, as S.
template <typename S>
BalanceInput<S> InputOf(const ModelState& state, const RunConstants& run) {
  const ThermalSetup& setup = *state.input.thermal;
  const DieInput& in = state.input;
  const StationTable& t = state.table;
  BalanceInput<S> b;
  for (int i = 1; i <= kStations; ++i) {
    b.Q1[i] = t.Q1[i];
    b.P1[i] = t.P1[i];
    b.Q2[i] = t.Q2[i];
    b.P2[i] = t.P2[i];
    b.DelQ1[i] = t.DelQ1[i];
    b.DelQ2[i] = t.DelQ2[i];
    b.viscosity1[i] = t.APP_VIS_C1[i];
    b.viscosity2[i] = t.APP_VIS_C2[i];
    b.A1[i] = t.A1[i];
    b.L1[i] = t.L1[i];
    b.Pe1[i] = t.Pe1[i];
    b.Dh1[i] = t.Dh1[i];
    b.H1[i] = t.H1[i];
    b.A2[i] = t.A2[i];
    b.L2[i] = t.L2[i];
    b.Pe2[i] = t.Pe2[i];
    b.Dh2[i] = t.Dh2[i];
    b.H2[i] = t.H2[i];
    b.wall[i] = state.heat.wall[i];
  }
  b.Lambda1 = in.Lambda1;
  b.Lambda2 = in.Lambda2;
  b.cosTheta = Cos(in.Theta);
  b.rho = setup.densityKgPerM3 > 0.0 ? S(setup.densityKgPerM3) : 1000.0 * S(in.Rho);  // kg/m3
  b.DelX = run.DelX;
  b.inletC = setup.inletC;
  b.slotNusselt = setup.adiabatic ? 0.0 : setup.slotNusselt;
  b.cavityNusselt = setup.adiabatic ? 0.0 : setup.cavityNusselt;
  return b;
}

// The energy balance on the scalar S (see EnergyBalance).
template <typename S>
void Balance(const ThermalSetup& setup, const BalanceInput<S>& in, BalanceOutput<S>& out) {
  using E = Entry<S>;
  const S rhoCp = in.rho * setup.heatCapacity;  // Pa/K
  const S DelX = in.DelX;
  out.rhoCp = rhoCp;
  const double k = setup.conductivity;
  const bool dissipating = !setup.withoutDissipation;

  // The system is solved for the temperatures above the inlet's, T - T_in:
  // the same balances, since every cell's inflows and outflows carry the
  // same flow, with the inlet's part exact (a die whose walls are at the
  // inlet temperature and that dissipates nothing stays there to the bit).
  const S reference = in.inletC;
  std::array<SlotFlow<S>, kStations + 1> slot1;
  std::array<SlotFlow<S>, kStations + 1> slot2;
  CellSystem<E> A;
  std::array<E, kCells> b{};
  for (int i = 1; i <= kIntervals; ++i) {
    const S wall = in.wall[i] - reference;
    // Slot 1 in its flow's direction: from cavity 1 unless reversed.
    const bool reversed = in.DelQ1[i] < 0.0;
    SlotFlow<S>& s1 = slot1[i];
    s1.flow = Abs(in.DelQ1[i]);
    s1.wall = wall;
    const S drop1 = reversed ? in.P2[i] - in.P1[i] : in.P1[i] - in.P2[i];  // Pa
    s1.rise = dissipating ? drop1 / rhoCp : S(0.0);
    s1.factors = FactorsAt<S>(SlotBeta<S>(in.slotNusselt, k, in.L1[i], in.H1[i], rhoCp, s1.flow, DelX));
    out.slot1Dissipation[i] = dissipating ? drop1 * s1.flow : S(0.0);
    // Slot 2, to the exit at 0 Pa.
    SlotFlow<S>& s2 = slot2[i];
    s2.flow = in.DelQ2[i];
    s2.wall = wall;
    s2.rise = dissipating ? in.P2[i] / rhoCp : S(0.0);
    s2.factors = FactorsAt<S>(SlotBeta<S>(in.slotNusselt, k, in.L2[i], in.H2[i], rhoCp, s2.flow, DelX));
    out.slot2Dissipation[i] = dissipating ? in.P2[i] * s2.flow : S(0.0);

    const S D1 = dissipating ? in.Q1[i] * Friction1<S>(in, i) * DelX : S(0.0);
    const S D2 = dissipating ? in.Q2[i] * Friction2<S>(in, i) * DelX : S(0.0);
    out.cavity1Dissipation[i] = D1;
    out.cavity2Dissipation[i] = D2;

    // Cavity 1's cell i.  The inlet, Q1[1] = Qin > 0, brings the reference
    // temperature: nothing above it.
    const CellRow<S> c1{A, b, Cell1(i), rhoCp};
    if (i > 1) c1.Crossing(in.Q1[i], Cell1(i - 1), Cell1(i));
    if (i < kIntervals) c1.Crossing(in.Q1[i + 1], Cell1(i), Cell1(i + 1));  // station 101 is closed
    if (reversed) {
      c1.InflowFrom(Cell2(i), s1.flow, s1.factors.decay);
      c1.Known(rhoCp * s1.flow * s1.OutletConstant());
    } else {
      c1.Outflow(s1.flow);
    }
    c1.Known(D1);
    c1.Wall(CavityWallConductance<S>(in.cavityNusselt, k, in.Dh1[i], in.Pe1[i], DelX), wall);

    // Cavity 2's cell i.
    const CellRow<S> c2{A, b, Cell2(i), rhoCp};
    if (i > 1) c2.Crossing(in.Q2[i], Cell2(i - 1), Cell2(i));  // Q2[1] = 0
    if (i < kIntervals) c2.Crossing(in.Q2[i + 1], Cell2(i), Cell2(i + 1));
    if (reversed) {
      c2.Outflow(s1.flow);
    } else {
      c2.InflowFrom(Cell1(i), s1.flow, s1.factors.decay);
      c2.Known(rhoCp * s1.flow * s1.OutletConstant());
    }
    c2.Outflow(s2.flow);
    c2.Known(D2);
    c2.Wall(CavityWallConductance<S>(in.cavityNusselt, k, in.Dh2[i], in.Pe2[i], DelX), wall);
  }
  using Of = EntryOf<std::conditional_t<std::is_same_v<E, double>, Real, S>>;
  for (int r = 0; r < kCells; ++r) {
    if (!std::isfinite(Of::Value(b[r]))) RaiseFault(FloatingPointFault::Kind::Overflow);
    for (int c = std::max(0, r - kHalfBand); c <= std::min(kCells - 1, r + kHalfBand); ++c) {
      if (!std::isfinite(Of::Value(A.At(r, c)))) RaiseFault(FloatingPointFault::Kind::Overflow);
    }
  }
  // A cell without any flow or wall (no flow through it, adiabatic) has no
  // temperature of its own.
  if (!A.Solve(b)) RaiseFault(FloatingPointFault::Kind::DivisionByZero);
  for (const E& T : b) {
    if (!std::isfinite(Of::Value(T))) RaiseFault(FloatingPointFault::Kind::Overflow);
  }
  for (int i = 1; i <= kIntervals; ++i) {
    const S above1 = b[Cell1(i)];
    const S above2 = b[Cell2(i)];
    const S from1 = in.DelQ1[i] < 0.0 ? above2 : above1;
    out.cavity1[i] = reference + above1;
    out.cavity2[i] = reference + above2;
    out.slot1Mean[i] = reference + slot1[i].Mean(from1);
    out.slot1Out[i] = reference + slot1[i].Outlet(from1);
    out.slot2Mean[i] = reference + slot2[i].Mean(above2);
    out.exit[i] = reference + slot2[i].Outlet(above2);
  }
}

// The balance's results into the state's heat table.
template <typename S>
void WriteHeat(const BalanceOutput<S>& out, HeatTable& h) {
  h.rhoCp = out.rhoCp.v;
  for (int i = 1; i <= kIntervals; ++i) {
    h.cavity1[i] = out.cavity1[i].v;
    h.cavity2[i] = out.cavity2[i].v;
    h.slot1Mean[i] = out.slot1Mean[i].v;
    h.slot1Out[i] = out.slot1Out[i].v;
    h.slot2Mean[i] = out.slot2Mean[i].v;
    h.exit[i] = out.exit[i].v;
    h.cavity1Dissipation[i] = out.cavity1Dissipation[i].v;
    h.cavity2Dissipation[i] = out.cavity2Dissipation[i].v;
    h.slot1Dissipation[i] = out.slot1Dissipation[i].v;
    h.slot2Dissipation[i] = out.slot2Dissipation[i].v;
  }
}

}  // namespace

ExitInflowFailure::ExitInflowFailure(int interval)
    : std::runtime_error("The melt flows into the die through the exit at interval " + std::to_string(interval) +
                         " (DelQ2 < 0): that melt has no temperature, and the thermal model cannot follow it."),
      interval_(interval) {}

SlotTemperatures SlotClosedForm(double inletC, double wallC, double adiabaticRiseK, double beta) {
  SlotFlow<Real> slot;
  slot.rise = adiabaticRiseK;
  slot.wall = wallC;
  slot.factors = FactorsOf(beta);
  return {slot.Outlet(inletC).v, slot.Mean(inletC).v};
}

int ZoneOf(const ThermalSetup& setup, double x) {
  int zone = 1;
  for (int j = 1; j < setup.zones(); ++j) {
    if (setup.zoneX[j] <= x) zone = j + 1;
  }
  return zone;
}

void StartThermal(ModelState& state) {
  const ThermalSetup& setup = *state.input.thermal;
  HeatTable& h = state.heat;
  h = HeatTable{};
  for (int i = 1; i <= kIntervals; ++i) {
    h.zone[i] = ZoneOf(setup, state.table.X[i].v);
    h.wall[i] = setup.wallC[h.zone[i] - 1];
    h.cavity1[i] = h.slot1Mean[i] = h.slot1Out[i] = setup.inletC;
    h.cavity2[i] = h.slot2Mean[i] = h.exit[i] = setup.inletC;
    h.shiftC1[i] = h.shiftC2[i] = h.shiftS1[i] = h.shiftS2[i] = 1.0;
  }
}

void EnergyBalance(ModelState& state, const RunConstants& run) {
  const StationTable& t = state.table;
  for (int i = 1; i <= kIntervals; ++i) {
    if (t.DelQ2[i] < 0.0) throw ExitInflowFailure(i);  // before anything is written
  }
  UncheckedFirst([&](auto scalar) {
    using S = decltype(scalar);
    const BalanceInput<S> in = InputOf<S>(state, run);
    BalanceOutput<S> out;
    Balance<S>(*state.input.thermal, in, out);
    WriteHeat(out, state.heat);
  });
}

BalanceOutput<ParameterDual> EnergyBalanceDerivative(const ThermalSetup& setup, const BalanceInput<ParameterDual>& in) {
  for (int i = 1; i <= kIntervals; ++i) {
    if (in.DelQ2[i] < 0.0) throw ExitInflowFailure(i);
  }
  BalanceOutput<ParameterDual> out;
  Balance<ParameterDual>(setup, in, out);
  return out;
}

bool InShiftRange(const BasicMeltLaw<double>& law, double temperatureC) {
  if (!(temperatureC > -kCelsiusZeroInKelvin)) return false;
  if (law.kind == LawKind::CrossWlf) return law.a2 + (temperatureC + kCelsiusZeroInKelvin) - law.d2 > 0.0;
  const TemperatureShift& shift = law.shift;
  return shift.kind != ShiftKind::Wlf || shift.c2 + (temperatureC - shift.referenceC) > 0.0;
}

void ThermalShifts(ModelState& state) {
  const Melt& melt = *state.input.melt;
  const double inletShift = melt.shiftFactor();
  HeatTable& h = state.heat;
  // The law's shift at zero gauge pressure (a cross-wlf law's own): with a
  // pressure-dependent law the pressure's shift stays that of the inlet
  // temperature (Melt.h), r carries the temperature's.
  const auto ratio = [&](Real T) {
    // Outside its range the shift's formula has no meaning: below WLF's pole
    // aT falls from infinity back to 0, a melt that would flow freely there.
    if (!InShiftRange(melt.law(), T.v)) RaiseFault(FloatingPointFault::Kind::InvalidOperation);
    const double r = LawShiftFactor(melt.law(), T.v) / inletShift;
    if (!std::isfinite(r)) RaiseFault(FloatingPointFault::Kind::Overflow);
    return Real(r);
  };
  for (int i = 1; i <= kIntervals; ++i) {
    h.shiftC1[i] = ratio(h.cavity1[i]);
    h.shiftC2[i] = ratio(h.cavity2[i]);
    h.shiftS1[i] = ratio(h.slot1Mean[i]);
    h.shiftS2[i] = ratio(h.slot2Mean[i]);
  }
}

void ShiftCavityViscosities(ModelState& state, const RunConstants& run) {
  StationTable& t = state.table;
  const HeatTable& h = state.heat;
  std::array<double, kStations + 1> viscosity1{};
  std::array<double, kStations + 1> viscosity2{};
  const bool pressured = run.melt && run.melt->pressureDependent();
  UncheckedFirst([&](auto scalar) {
    using S = decltype(scalar);
    for (int i = 1; i <= kIntervals; ++i) {
      const S r1 = h.shiftC1[i];
      const S r2 = h.shiftC2[i];
      if (pressured) {
        // At the station's pressure, as Newton's system takes it (IntervalContext).
        viscosity1[i] = (r1 * CavityViscosityAt<S>(state.input, run, r1 * S(t.APP_SR_C1[i]), S(t.P1[i]))).v;
        viscosity2[i] = (r2 * CavityViscosityAt<S>(state.input, run, r2 * S(t.APP_SR_C2[i]), S(t.P2[i]))).v;
        continue;
      }
      viscosity1[i] = (r1 * CavityViscosity<S>(state.input, run, r1 * S(t.APP_SR_C1[i]))).v;
      viscosity2[i] = (r2 * CavityViscosity<S>(state.input, run, r2 * S(t.APP_SR_C2[i]))).v;
    }
  });
  for (int i = 1; i <= kIntervals; ++i) {
    t.APP_VIS_C1[i] = viscosity1[i];
    t.APP_VIS_C2[i] = viscosity2[i];
  }
}

double ThermalUpdate(ModelState& state, const RunConstants& run) {
  const HeatTable before = state.heat;
  EnergyBalance(state, run);
  ThermalShifts(state);
  ShiftCavityViscosities(state, run);
  double largest = 0.0;
  for (int i = 1; i <= kIntervals; ++i) {
    largest = std::max(largest, std::abs((state.heat.cavity1[i] - before.cavity1[i]).v));
    largest = std::max(largest, std::abs((state.heat.cavity2[i] - before.cavity2[i]).v));
    largest = std::max(largest, std::abs((state.heat.slot1Mean[i] - before.slot1Mean[i]).v));
    largest = std::max(largest, std::abs((state.heat.slot2Mean[i] - before.slot2Mean[i]).v));
  }
  return largest;
}

ThermalSummary SummariseThermal(const ModelState& state) {
  const StationTable& t = state.table;
  const HeatTable& h = state.heat;
  ThermalSummary s;
  double enthalpy = 0;
  double flow = 0;
  s.exitMinC = s.exitMaxC = h.exit[1].v;
  s.exitMinInterval = s.exitMaxInterval = 1;
  s.cavityMaxC = h.cavity1[1].v;
  s.cavityMaxCavity = s.cavityMaxInterval = 1;
  for (int i = 1; i <= kIntervals; ++i) {
    enthalpy += t.DelQ2[i].v * h.exit[i].v;
    flow += t.DelQ2[i].v;
    if (h.exit[i].v < s.exitMinC) {
      s.exitMinC = h.exit[i].v;
      s.exitMinInterval = i;
    }
    if (h.exit[i].v > s.exitMaxC) {
      s.exitMaxC = h.exit[i].v;
      s.exitMaxInterval = i;
    }
    for (int cavity : {1, 2}) {
      const double T = (cavity == 1 ? h.cavity1[i] : h.cavity2[i]).v;
      if (T > s.cavityMaxC) {
        s.cavityMaxC = T;
        s.cavityMaxCavity = cavity;
        s.cavityMaxInterval = i;
      }
    }
  }
  s.exitMeanC = enthalpy / flow;
  return s;
}

namespace {

constexpr std::string_view kWallPrefix = "wall_C_";
constexpr std::array<std::string_view, 3> kThermalNames{"inlet_temperature_C", "slot_nusselt", "cavity_nusselt"};

const std::array<std::string, kThermalParameterCount>& ThermalNames() {
  static const std::array<std::string, kThermalParameterCount> names = [] {
    std::array<std::string, kThermalParameterCount> n;
    for (int k = 0; k < 3; ++k) n[k] = std::string(kThermalNames[k]);
    for (int k = 3; k < kThermalParameterCount; ++k) n[k] = std::string(kWallPrefix) + std::to_string(k - 2);
    return n;
  }();
  return names;
}

}  // namespace

int FindThermalParameter(std::string_view name) {
  const auto& names = ThermalNames();
  for (int k = 0; k < kThermalParameterCount; ++k) {
    if (names[k] == name) return k;
  }
  return -1;
}

std::string_view ThermalParameterName(int index) { return ThermalNames()[index]; }

double* ThermalParameterOf(ThermalSetup& setup, int index) {
  switch (index) {
    case 0:
      return &setup.inletC;
    case 1:
      return &setup.slotNusselt;
    case 2:
      return &setup.cavityNusselt;
    default:
      if (index - 3 < setup.zones()) return &setup.wallC[index - 3];
      return nullptr;
  }
}

std::string ThermalParameterProblem(int index, double value) {
  if (!std::isfinite(value)) return "must be a finite number";
  if (index == 1 || index == 2) return value >= 0.0 ? std::string() : std::string("must not be negative");
  return value > -kCelsiusZeroInKelvin ? std::string() : std::string("must be above absolute zero (-273.15)");
}

}  // namespace tarnivel
