// The thermal model's stages (see Thermal.h for the model and its units).
#include "solver/Thermal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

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

// e^-beta, g(beta) = (1 - e^-beta) / beta and m(beta) = (1 - g(beta)) / beta:
// T_out = Tw + (T_in - Tw) e^-beta + rise g, T_mean = Tw + (T_in - Tw) g + rise m.
struct SlotFactors {
  double decay = 1;   // e^-beta
  double outlet = 1;  // g: the outlet's share of the adiabatic rise
  double mean = 0.5;  // m: the mean's share of the adiabatic rise
};

SlotFactors FactorsOf(double beta) {
  SlotFactors f;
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

// One slot of one interval, with its flow direction settled; S is Real, or
// FastReal for the unchecked pass.
template <typename S>
struct SlotFlow {
  S flow = 0.0;  // cm3/s, |DelQ|
  S rise = 0.0;  // K, dp / (rho cp) in the flow's direction
  S wall = 0.0;  // deg C (above the reference in the balance)
  SlotFactors factors;

  // T_out = Tw (1 - e) + e T_in + rise g: the part without T_in.
  S OutletConstant() const { return wall * (1.0 - factors.decay) + rise * factors.outlet; }
  S Outlet(S inlet) const { return OutletConstant() + inlet * factors.decay; }
  S Mean(S inlet) const { return wall * (1.0 - factors.outlet) + inlet * factors.outlet + rise * factors.mean; }
};

// beta = 2 h_s L / (rho cp q) with h_s = Nu_s k / (2 H): Nu_s k (L / H) / (rho cp q 1e-4),
// q = |DelQ| / DelX in cm2/s (1e-4 m2/s per cm2/s); L / H the same in cm as in m.
template <typename S>
double SlotBeta(double nusselt, double conductivity, S L, S H, S rhoCp, S flow, S DelX) {
  if (nusselt == 0.0) return 0.0;
  if (flow == 0.0) return std::numeric_limits<double>::infinity();
  const S q = flow / DelX;  // cm2/s
  return (nusselt * conductivity * (L / H) / (rhoCp * (q / kCm2PerM2))).v;
}

// The friction term of the flow derivatives at station i (Pa/cm), in their
// order of operations: (eta Q Pe^2 lambda) / (8 A^3) [/ cos theta for cavity 1].
template <typename S>
S Friction1(const DieInput& in, const StationTable& t, int i) {
  const S Pe1 = t.Pe1[i];
  const S A1 = t.A1[i];
  return (S(t.APP_VIS_C1[i]) * S(t.Q1[i]) * Pe1 * Pe1 * S(in.Lambda1)) / (8.0 * A1 * A1 * A1) / S(Cos(in.Theta));
}

template <typename S>
S Friction2(const DieInput& in, const StationTable& t, int i) {
  const S Pe2 = t.Pe2[i];
  const S A2 = t.A2[i];
  return (S(t.APP_VIS_C2[i]) * S(t.Q2[i]) * Pe2 * Pe2 * S(in.Lambda2)) / (8.0 * A2 * A2 * A2);
}

// hA of a cavity cell (Pa.cm3/(s.K)): h_c = Nu_c k / (Dh / 100) W/(m2.K) over
// the wall Pe DelX cm2 (1e-4 m2), 1e6 Pa.cm3/s per W.
template <typename S>
S CavityWallConductance(double nusselt, double conductivity, S Dh, S Pe, S DelX) {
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
// every sweep of the shooting iteration.)
class CellSystem {
 public:
  double& At(int row, int col) { return band_[row][col - row + kHalfBand]; }
  double At(int row, int col) const { return band_[row][col - row + kHalfBand]; }

  // Solves in place; false when a pivot is not positive (a cell that no
  // flow and no wall reaches).
  bool Solve(std::array<double, kCells>& b) {
    for (int k = 0; k < kCells; ++k) {
      const double pivot = At(k, k);
      if (!(pivot > 0.0)) return false;
      for (int r = k + 1; r <= std::min(kCells - 1, k + kHalfBand); ++r) {
        const double factor = At(r, k) / pivot;
        if (factor == 0.0) continue;
        for (int c = k; c <= std::min(kCells - 1, k + kHalfBand); ++c) At(r, c) -= factor * At(k, c);
        b[r] -= factor * b[k];
      }
    }
    for (int k = kCells - 1; k >= 0; --k) {
      double sum = b[k];
      for (int c = k + 1; c <= std::min(kCells - 1, k + kHalfBand); ++c) sum -= At(k, c) * b[c];
      b[k] = sum / At(k, k);
    }
    return true;
  }

 private:
  std::array<std::array<double, 2 * kHalfBand + 1>, kCells> band_{};
};

// One row of the cells' system in the making: the coefficient of its own
// temperature (outflows and wall), the others', and the known part.
template <typename S>
struct CellRow {
  CellSystem& A;
  std::array<double, kCells>& b;
  int row;
  S rhoCp;

  void Outflow(S flow) const { A.At(row, row) += (rhoCp * flow).v; }
  void InflowFrom(int cell, S flow, double share = 1.0) const { A.At(row, cell) -= (rhoCp * flow * share).v; }
  void Known(S power) const { b[row] += power.v; }
  void Wall(S conductance, S wall) const {
    A.At(row, row) += conductance.v;
    b[row] += (conductance * wall).v;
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

// The energy balance on the scalar S (see EnergyBalance).
template <typename S>
void Balance(ModelState& state, const RunConstants& run) {
  const ThermalSetup& setup = *state.input.thermal;
  const DieInput& in = state.input;
  const StationTable& t = state.table;
  HeatTable& h = state.heat;
  const S rho = setup.densityKgPerM3 > 0.0 ? S(setup.densityKgPerM3) : 1000.0 * S(in.Rho);  // kg/m3
  const S rhoCp = rho * setup.heatCapacity;                                                 // Pa/K
  const S DelX = run.DelX;
  h.rhoCp = rhoCp.v;
  const double slotNusselt = setup.adiabatic ? 0.0 : setup.slotNusselt;
  const double cavityNusselt = setup.adiabatic ? 0.0 : setup.cavityNusselt;
  const double k = setup.conductivity;
  const bool dissipating = !setup.withoutDissipation;

  // The system is solved for the temperatures above the inlet's, T - T_in:
  // the same balances, since every cell's inflows and outflows carry the
  // same flow, with the inlet's part exact (a die whose walls are at the
  // inlet temperature and that dissipates nothing stays there to the bit).
  const S reference = setup.inletC;
  std::array<SlotFlow<S>, kStations + 1> slot1;
  std::array<SlotFlow<S>, kStations + 1> slot2;
  CellSystem A;
  std::array<double, kCells> b{};
  for (int i = 1; i <= kIntervals; ++i) {
    const S wall = S(h.wall[i]) - reference;
    // Slot 1 in its flow's direction: from cavity 1 unless reversed.
    const bool reversed = t.DelQ1[i] < 0.0;
    SlotFlow<S>& s1 = slot1[i];
    s1.flow = Abs(S(t.DelQ1[i]));
    s1.wall = wall;
    const S drop1 = reversed ? S(t.P2[i]) - S(t.P1[i]) : S(t.P1[i]) - S(t.P2[i]);  // Pa
    s1.rise = dissipating ? drop1 / rhoCp : S(0.0);
    s1.factors = FactorsOf(SlotBeta<S>(slotNusselt, k, t.L1[i], t.H1[i], rhoCp, s1.flow, DelX));
    h.slot1Dissipation[i] = dissipating ? (drop1 * s1.flow).v : 0.0;
    // Slot 2, to the exit at 0 Pa.
    SlotFlow<S>& s2 = slot2[i];
    s2.flow = S(t.DelQ2[i]);
    s2.wall = wall;
    s2.rise = dissipating ? S(t.P2[i]) / rhoCp : S(0.0);
    s2.factors = FactorsOf(SlotBeta<S>(slotNusselt, k, t.L2[i], t.H2[i], rhoCp, s2.flow, DelX));
    h.slot2Dissipation[i] = dissipating ? (S(t.P2[i]) * s2.flow).v : 0.0;

    const S D1 = dissipating ? S(t.Q1[i]) * Friction1<S>(in, t, i) * DelX : S(0.0);
    const S D2 = dissipating ? S(t.Q2[i]) * Friction2<S>(in, t, i) * DelX : S(0.0);
    h.cavity1Dissipation[i] = D1.v;
    h.cavity2Dissipation[i] = D2.v;

    // Cavity 1's cell i.  The inlet, Q1[1] = Qin > 0, brings the reference
    // temperature: nothing above it.
    const CellRow<S> c1{A, b, Cell1(i), rhoCp};
    if (i > 1) c1.Crossing(S(t.Q1[i]), Cell1(i - 1), Cell1(i));
    if (i < kIntervals) c1.Crossing(S(t.Q1[i + 1]), Cell1(i), Cell1(i + 1));  // station 101 is closed
    if (reversed) {
      c1.InflowFrom(Cell2(i), s1.flow, s1.factors.decay);
      c1.Known(rhoCp * s1.flow * s1.OutletConstant());
    } else {
      c1.Outflow(s1.flow);
    }
    c1.Known(D1);
    c1.Wall(CavityWallConductance<S>(cavityNusselt, k, t.Dh1[i], t.Pe1[i], DelX), wall);

    // Cavity 2's cell i.
    const CellRow<S> c2{A, b, Cell2(i), rhoCp};
    if (i > 1) c2.Crossing(S(t.Q2[i]), Cell2(i - 1), Cell2(i));  // Q2[1] = 0
    if (i < kIntervals) c2.Crossing(S(t.Q2[i + 1]), Cell2(i), Cell2(i + 1));
    if (reversed) {
      c2.Outflow(s1.flow);
    } else {
      c2.InflowFrom(Cell1(i), s1.flow, s1.factors.decay);
      c2.Known(rhoCp * s1.flow * s1.OutletConstant());
    }
    c2.Outflow(s2.flow);
    c2.Known(D2);
    c2.Wall(CavityWallConductance<S>(cavityNusselt, k, t.Dh2[i], t.Pe2[i], DelX), wall);
  }
  for (int r = 0; r < kCells; ++r) {
    if (!std::isfinite(b[r])) RaiseFault(FloatingPointFault::Kind::Overflow);
    for (int c = std::max(0, r - kHalfBand); c <= std::min(kCells - 1, r + kHalfBand); ++c) {
      if (!std::isfinite(A.At(r, c))) RaiseFault(FloatingPointFault::Kind::Overflow);
    }
  }
  // A cell without any flow or wall (no flow through it, adiabatic) has no
  // temperature of its own.
  if (!A.Solve(b)) RaiseFault(FloatingPointFault::Kind::DivisionByZero);
  for (double T : b) {
    if (!std::isfinite(T)) RaiseFault(FloatingPointFault::Kind::Overflow);
  }
  for (int i = 1; i <= kIntervals; ++i) {
    const S above1 = b[Cell1(i)];
    const S above2 = b[Cell2(i)];
    const S from1 = t.DelQ1[i] < 0.0 ? above2 : above1;
    h.cavity1[i] = (reference + above1).v;
    h.cavity2[i] = (reference + above2).v;
    h.slot1Mean[i] = (reference + slot1[i].Mean(from1)).v;
    h.slot1Out[i] = (reference + slot1[i].Outlet(from1)).v;
    h.slot2Mean[i] = (reference + slot2[i].Mean(above2)).v;
    h.exit[i] = (reference + slot2[i].Outlet(above2)).v;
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
  UncheckedFirst([&](auto scalar) { Balance<decltype(scalar)>(state, run); });
}

bool InShiftRange(const TemperatureShift& shift, double temperatureC) {
  if (!(temperatureC > -kCelsiusZeroInKelvin)) return false;
  return shift.kind != ShiftKind::Wlf || shift.c2 + (temperatureC - shift.referenceC) > 0.0;
}

void ThermalShifts(ModelState& state) {
  const Melt& melt = *state.input.melt;
  const TemperatureShift& shift = melt.law().shift;
  const double inletShift = melt.shiftFactor();
  HeatTable& h = state.heat;
  const auto ratio = [&](Real T) {
    // Outside its range the shift's formula has no meaning: below WLF's pole
    // aT falls from infinity back to 0, a melt that would flow freely there.
    if (!InShiftRange(shift, T.v)) RaiseFault(FloatingPointFault::Kind::InvalidOperation);
    const double r = ShiftFactor(shift, T.v) / inletShift;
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
  UncheckedFirst([&](auto scalar) {
    using S = decltype(scalar);
    for (int i = 1; i <= kIntervals; ++i) {
      const S r1 = h.shiftC1[i];
      const S r2 = h.shiftC2[i];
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
