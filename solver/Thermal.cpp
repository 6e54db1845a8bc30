// The thermal model's stages (see Thermal.h for the model and its units).
#include "solver/Thermal.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "solver/BandedLinearSystem.h"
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

// One slot of one interval, with its flow direction settled.
struct SlotFlow {
  Real flow = 0;  // cm3/s, |DelQ|
  Real rise = 0;  // K, dp / (rho cp) in the flow's direction
  Real wall = 0;  // deg C
  SlotFactors factors;

  // T_out = Tw (1 - e) + e T_in + rise g: the part without T_in.
  Real OutletConstant() const { return wall * (1.0 - factors.decay) + rise * factors.outlet; }
  Real Outlet(Real inlet) const { return OutletConstant() + inlet * factors.decay; }
  Real Mean(Real inlet) const { return wall * (1.0 - factors.outlet) + inlet * factors.outlet + rise * factors.mean; }
};

// beta = 2 h_s L / (rho cp q) with h_s = Nu_s k / (2 H): Nu_s k (L / H) / (rho cp q 1e-4),
// q = |DelQ| / DelX in cm2/s (1e-4 m2/s per cm2/s); L / H the same in cm as in m.
double SlotBeta(double nusselt, double conductivity, Real L, Real H, Real rhoCp, Real flow, Real DelX) {
  if (nusselt == 0.0) return 0.0;
  if (flow == 0.0) return std::numeric_limits<double>::infinity();
  const Real q = flow / DelX;  // cm2/s
  return (nusselt * conductivity * (L / H) / (rhoCp * (q / kCm2PerM2))).v;
}

// The friction term of the flow derivatives at station i (Pa/cm), in their
// order of operations: (eta Q Pe^2 lambda) / (8 A^3) [/ cos theta for cavity 1].
Real Friction1(const DieInput& in, const StationTable& t, int i) {
  const Real Pe1 = t.Pe1[i];
  const Real A1 = t.A1[i];
  return (t.APP_VIS_C1[i] * t.Q1[i] * Pe1 * Pe1 * in.Lambda1) / (8.0 * A1 * A1 * A1) / Cos(in.Theta);
}

Real Friction2(const DieInput& in, const StationTable& t, int i) {
  const Real Pe2 = t.Pe2[i];
  const Real A2 = t.A2[i];
  return (t.APP_VIS_C2[i] * t.Q2[i] * Pe2 * Pe2 * in.Lambda2) / (8.0 * A2 * A2 * A2);
}

// hA of a cavity cell (Pa.cm3/(s.K)): h_c = Nu_c k / (Dh / 100) W/(m2.K) over
// the wall Pe DelX cm2 (1e-4 m2), 1e6 Pa.cm3/s per W.
Real CavityWallConductance(double nusselt, double conductivity, Real Dh, Real Pe, Real DelX) {
  const Real h = nusselt * conductivity / (Dh / kCmPerM);  // W/(m2.K)
  return h * (Pe * DelX / kCm2PerM2) * kPaCm3PerSPerWatt;
}

// The unknowns of the cells' system: Tc1[i] and Tc2[i] side by side, so that
// a cell touches only its neighbours in the band (two either side).
int Cell1(int i) { return 2 * (i - 1); }
int Cell2(int i) { return 2 * (i - 1) + 1; }

// One row of the cells' system in the making: the coefficient of its own
// temperature (outflows and wall), the others', and the known part.
struct CellRow {
  BandedLinearSystem& A;
  std::vector<double>& b;
  int row;
  Real rhoCp;

  void Outflow(Real flow) const { A.At(row, row) += (rhoCp * flow).v; }
  void InflowFrom(int cell, Real flow, double share = 1.0) const { A.At(row, cell) -= (rhoCp * flow * share).v; }
  void Known(Real power) const { b[row] += power.v; }
  void Wall(Real conductance, Real wall) const {
    A.At(row, row) += conductance.v;
    b[row] += (conductance * wall).v;
  }
  // A crossing of `flow` (cm3/s, positive towards the far end) at the station
  // between the cell before it, `before`, and the cell after it, `after`;
  // the row's cell is one of them.
  void Crossing(Real flow, int before, int after) const {
    const bool fromHere = (flow > 0.0) == (before == row);
    if (fromHere) {
      Outflow(Abs(flow));
    } else {
      InflowFrom(flow > 0.0 ? before : after, Abs(flow));
    }
  }
};

}  // namespace

ExitInflowFailure::ExitInflowFailure(int interval)
    : std::runtime_error("The melt flows into the die through the exit at interval " + std::to_string(interval) +
                         " (DelQ2 < 0): that melt has no temperature, and the thermal model cannot follow it."),
      interval_(interval) {}

SlotTemperatures SlotClosedForm(double inletC, double wallC, double adiabaticRiseK, double beta) {
  SlotFlow slot;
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
  const ThermalSetup& setup = *state.input.thermal;
  const DieInput& in = state.input;
  const StationTable& t = state.table;
  HeatTable& h = state.heat;
  const Real rho = setup.densityKgPerM3 > 0.0 ? Real(setup.densityKgPerM3) : 1000.0 * in.Rho;  // kg/m3
  const Real rhoCp = rho * setup.heatCapacity;                                                 // Pa/K
  h.rhoCp = rhoCp;
  const double slotNusselt = setup.adiabatic ? 0.0 : setup.slotNusselt;
  const double cavityNusselt = setup.adiabatic ? 0.0 : setup.cavityNusselt;
  const double k = setup.conductivity;
  const bool dissipating = !setup.withoutDissipation;

  // The system is solved for the temperatures above the inlet's, T - T_in:
  // the same balances, since every cell's inflows and outflows carry the
  // same flow, with the inlet's part exact (a die whose walls are at the
  // inlet temperature and that dissipates nothing stays there to the bit).
  const Real reference = setup.inletC;
  for (int i = 1; i <= kIntervals; ++i) {
    if (t.DelQ2[i] < 0.0) throw ExitInflowFailure(i);  // before anything is written
  }
  std::vector<SlotFlow> slot1(kIntervals + 1);
  std::vector<SlotFlow> slot2(kIntervals + 1);
  BandedLinearSystem A(2 * kIntervals, 2, 2);
  A.Clear();
  std::vector<double> b(2 * kIntervals, 0.0);
  for (int i = 1; i <= kIntervals; ++i) {
    const Real wall = h.wall[i] - reference;
    // Slot 1 in its flow's direction: from cavity 1 unless reversed.
    const bool reversed = t.DelQ1[i] < 0.0;
    SlotFlow& s1 = slot1[i];
    s1.flow = Abs(t.DelQ1[i]);
    s1.wall = wall;
    const Real drop1 = reversed ? t.P2[i] - t.P1[i] : t.P1[i] - t.P2[i];  // Pa
    s1.rise = dissipating ? drop1 / rhoCp : Real(0.0);
    s1.factors = FactorsOf(SlotBeta(slotNusselt, k, t.L1[i], t.H1[i], rhoCp, s1.flow, run.DelX));
    h.slot1Dissipation[i] = dissipating ? drop1 * s1.flow : Real(0.0);
    // Slot 2, to the exit at 0 Pa.
    SlotFlow& s2 = slot2[i];
    s2.flow = t.DelQ2[i];
    s2.wall = wall;
    s2.rise = dissipating ? t.P2[i] / rhoCp : Real(0.0);
    s2.factors = FactorsOf(SlotBeta(slotNusselt, k, t.L2[i], t.H2[i], rhoCp, s2.flow, run.DelX));
    h.slot2Dissipation[i] = dissipating ? t.P2[i] * s2.flow : Real(0.0);

    h.cavity1Dissipation[i] = dissipating ? t.Q1[i] * Friction1(in, t, i) * run.DelX : Real(0.0);
    h.cavity2Dissipation[i] = dissipating ? t.Q2[i] * Friction2(in, t, i) * run.DelX : Real(0.0);

    // Cavity 1's cell i.
    const CellRow c1{A, b, Cell1(i), rhoCp};
    // The inlet, Q1[1] = Qin > 0, brings the reference temperature: nothing above it.
    if (i > 1) c1.Crossing(t.Q1[i], Cell1(i - 1), Cell1(i));
    if (i < kIntervals) c1.Crossing(t.Q1[i + 1], Cell1(i), Cell1(i + 1));  // station 101 is closed
    if (reversed) {
      c1.InflowFrom(Cell2(i), s1.flow, s1.factors.decay);
      c1.Known(rhoCp * s1.flow * s1.OutletConstant());
    } else {
      c1.Outflow(s1.flow);
    }
    c1.Known(h.cavity1Dissipation[i]);
    c1.Wall(CavityWallConductance(cavityNusselt, k, t.Dh1[i], t.Pe1[i], run.DelX), wall);

    // Cavity 2's cell i.
    const CellRow c2{A, b, Cell2(i), rhoCp};
    if (i > 1) c2.Crossing(t.Q2[i], Cell2(i - 1), Cell2(i));  // Q2[1] = 0
    if (i < kIntervals) c2.Crossing(t.Q2[i + 1], Cell2(i), Cell2(i + 1));
    if (reversed) {
      c2.Outflow(s1.flow);
    } else {
      c2.InflowFrom(Cell1(i), s1.flow, s1.factors.decay);
      c2.Known(rhoCp * s1.flow * s1.OutletConstant());
    }
    c2.Outflow(s2.flow);
    c2.Known(h.cavity2Dissipation[i]);
    c2.Wall(CavityWallConductance(cavityNusselt, k, t.Dh2[i], t.Pe2[i], run.DelX), wall);
  }
  for (int r = 0; r < 2 * kIntervals; ++r) {
    if (!std::isfinite(b[r])) RaiseFault(FloatingPointFault::Kind::Overflow);
    for (int c = std::max(0, r - 2); c <= std::min(2 * kIntervals - 1, r + 2); ++c) {
      if (!std::isfinite(A.At(r, c))) RaiseFault(FloatingPointFault::Kind::Overflow);
    }
  }
  // A cell without any flow or wall (no flow through it, adiabatic) has no
  // temperature of its own.
  if (!A.Factor()) RaiseFault(FloatingPointFault::Kind::DivisionByZero);
  A.Solve(b);
  for (int i = 1; i <= kIntervals; ++i) {
    const Real above1 = b[Cell1(i)];
    const Real above2 = b[Cell2(i)];
    const Real from1 = t.DelQ1[i] < 0.0 ? above2 : above1;
    h.cavity1[i] = reference + above1;
    h.cavity2[i] = reference + above2;
    h.slot1Mean[i] = reference + slot1[i].Mean(from1);
    h.slot1Out[i] = reference + slot1[i].Outlet(from1);
    h.slot2Mean[i] = reference + slot2[i].Mean(above2);
    h.exit[i] = reference + slot2[i].Outlet(above2);
  }
}

void ThermalShifts(ModelState& state) {
  const Melt& melt = *state.input.melt;
  const TemperatureShift& shift = melt.law().shift;
  const double inletShift = melt.shiftFactor();
  HeatTable& h = state.heat;
  const auto ratio = [&](Real T) { return Real(ShiftFactor(shift, T.v)) / inletShift; };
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
  for (int i = 1; i <= kIntervals; ++i) {
    t.APP_VIS_C1[i] = h.shiftC1[i] * CavityViscosity<Real>(state.input, run, h.shiftC1[i] * t.APP_SR_C1[i]);
    t.APP_VIS_C2[i] = h.shiftC2[i] * CavityViscosity<Real>(state.input, run, h.shiftC2[i] * t.APP_SR_C2[i]);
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

}  // namespace tarnivel
