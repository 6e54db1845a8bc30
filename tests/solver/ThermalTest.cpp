// The thermal model: the energy balance of cells and slots for given flows,
// the slot's closed form, and the coupled solve in both modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "MeltLaws.h"
#include "SolverFixtures.h"
#include "solver/DieBody.h"
#include "solver/FlowDerivatives.h"
#include "solver/Melt.h"
#include "solver/Outcome.h"
#include "solver/PreciseSolver.h"
#include "solver/RunSolver.h"
#include "solver/Thermal.h"

namespace tarnivel {
namespace {

using test::CaseWith;
using test::Cross;
using test::RelativelyNear;
using test::TextChanges;
using test::WithArrhenius;

// An LDPE film grade (docs/examples/ldpe.toml).
MeltLaw Ldpe() { return WithArrhenius(Cross(2425.47, 0.367989, 0.326877), 210.0, 44971.0); }

ThermalSetup FiveZones(bool adiabatic = false) {
  ThermalSetup s;
  s.name = "five heater zones";
  s.inletC = 230.0;
  s.heatCapacity = 2300.0;
  s.conductivity = 0.25;
  s.adiabatic = adiabatic;
  s.zoneX = {0.0, 13.2, 26.4, 39.6, 52.8, 66.0};
  s.wallC = {230.0, 232.0, 235.0, 232.0, 230.0};
  return s;
}

ModelState DieWith(const ThermalSetup* setup, const TextChanges& changes = {}) {
  ModelState state = CaseWith(changes);
  SetMelt(state.input, Ldpe(), 230.0);
  if (setup) state.input.thermal = std::make_shared<const ThermalSetup>(*setup);
  return state;
}

// The isothermal die's converged flows with `setup` attached, and the energy
// balance of those flows.
ModelState BalancedFlows(const ThermalSetup& setup, const TextChanges& changes = {}) {
  ModelState state = DieWith(nullptr, changes);
  const SolverOutcome solved = RunSolver(state);
  EXPECT_TRUE(solved.converged()) << solved.message;
  state.input.thermal = std::make_shared<const ThermalSetup>(setup);
  StartThermal(state);
  EnergyBalance(state, ComputeRunConstants(state.input));
  return state;
}

// Enthalpy flow (Pa.cm3/s) of `flow` (cm3/s) at T (deg C).
double Enthalpy(const ModelState& s, Real flow, Real T) { return (s.heat.rhoCp * flow * T).v; }

// One cell's balance, written out again from the upwind rule: what comes in
// (from the neighbour the crossing comes from, the slot's outlet), what goes
// out at the cell's temperature, the dissipation; returns in + D - out and
// the throughput `in`.  Adiabatic: no wall term.
struct CellBalance {
  double residual = 0;
  double throughput = 0;
};

CellBalance AdiabaticCell(const ModelState& s, int cavity, int i) {
  const StationTable& t = s.table;
  const HeatTable& h = s.heat;
  const Column& Q = cavity == 1 ? t.Q1 : t.Q2;
  const Column& T = cavity == 1 ? h.cavity1 : h.cavity2;
  double in = 0;
  double out = 0;
  // Station i (towards the far end: from cell i - 1, or the inlet).
  if (Q[i] > 0.0) {
    const Real from = i == 1 ? Real(s.input.thermal->inletC) : T[i - 1];
    in += Enthalpy(s, Q[i], from);
  } else {
    out += Enthalpy(s, -Q[i], T[i]);
  }
  // Station i + 1 (closed at the far end).
  if (i < kIntervals) {
    if (Q[i + 1] > 0.0) {
      out += Enthalpy(s, Q[i + 1], T[i]);
    } else {
      in += Enthalpy(s, -Q[i + 1], T[i + 1]);
    }
  }
  const bool intoCavity2 = t.DelQ1[i] > 0.0;
  const bool slotFromHere = (cavity == 1) == intoCavity2;
  if (slotFromHere) {
    out += Enthalpy(s, Abs(t.DelQ1[i]), T[i]);
  } else {
    in += Enthalpy(s, Abs(t.DelQ1[i]), h.slot1Out[i]);
  }
  if (cavity == 2) out += Enthalpy(s, t.DelQ2[i], T[i]);
  const double D = cavity == 1 ? h.cavity1Dissipation[i].v : h.cavity2Dissipation[i].v;
  return {in + D - out, in};
}

// Adiabatic: every cell balances, and the exit carries the inlet's enthalpy
// plus the dissipation of every cavity cell and slot.  The mean exit rise is
// the entrance pressure's adiabatic rise, less what the cavities' inertia
// and the exit's uneven pressures keep.
TEST(ThermalBalance, AdiabaticConservesEnergyCellByCellAndInTotal) {
  const ModelState s = BalancedFlows(FiveZones(/*adiabatic=*/true));
  const StationTable& t = s.table;
  const HeatTable& h = s.heat;
  double worstCell = 0;
  for (int cavity : {1, 2}) {
    for (int i = 1; i <= kIntervals; ++i) {
      const CellBalance c = AdiabaticCell(s, cavity, i);
      worstCell = std::max(worstCell, std::abs(c.residual) / c.throughput);
    }
  }
  EXPECT_LE(worstCell, 1e-10);
  RecordProperty("worst_cell_residual", [&] {
    char t[32];
    std::snprintf(t, sizeof t, "%.3g", worstCell);
    return std::string(t);
  }());

  double exit = 0, dissipation = 0, exitFlow = 0;
  for (int i = 1; i <= kIntervals; ++i) {
    exit += Enthalpy(s, t.DelQ2[i], h.exit[i]);
    exitFlow += t.DelQ2[i].v;
    dissipation +=
        (h.cavity1Dissipation[i] + h.cavity2Dissipation[i] + h.slot1Dissipation[i] + h.slot2Dissipation[i]).v;
    EXPECT_GE(h.cavity1Dissipation[i].v, 0.0) << i;
    EXPECT_GE(h.cavity2Dissipation[i].v, 0.0) << i;
  }
  const double inlet = Enthalpy(s, t.Q1[1], s.input.thermal->inletC);
  EXPECT_LE(std::abs(exit - (inlet + dissipation)), 1e-10 * dissipation)
      << "exit " << exit << " inlet " << inlet << " dissipation " << dissipation;

  RecordProperty("total_residual_of_dissipation", [&] {
    char t[32];
    std::snprintf(t, sizeof t, "%.3g", std::abs(exit - (inlet + dissipation)) / dissipation);
    return std::string(t);
  }());
  const double meanRise = exit / (h.rhoCp.v * exitFlow) - s.input.thermal->inletC;
  const double entranceRise = (t.P1[1] / h.rhoCp).v;
  EXPECT_TRUE(RelativelyNear(meanRise, entranceRise, 5e-3)) << meanRise << " K against " << entranceRise << " K";
  RecordProperty("mean_exit_rise_K", std::to_string(meanRise));
  RecordProperty("entrance_rise_K", std::to_string(entranceRise));
}

// The closed forms against a fine Runge-Kutta integration of the slot's
// ODE dT/dy = dp / (rho cp L) - (beta / L) (T - Tw), over y in [0, L]
// (beta / L = 2 h_s / (rho cp q)), for betas on either side of the series'
// limit, with the adiabatic and no-flow limits.
TEST(ThermalBalance, SlotClosedFormMatchesItsOde) {
  struct Case {
    double inlet, wall, rise, beta;
  };
  const std::vector<Case> cases = {
      {230, 235, 4.0, 0.0},  {230, 235, 4.0, 1e-6}, {230, 235, 4.0, 0.004}, {230, 235, 4.0, 0.0101},
      {230, 225, 4.0, 0.37}, {240, 230, -1.0, 2.5}, {230, 235, 4.0, 12.0},  {231, 229, 6.0, 60.0},
  };
  for (const Case& c : cases) {
    const int steps = 20000;
    const double L = 1.0;
    const double dy = L / steps;
    // T and its integral over y, together: dI/dy = T.
    const auto slope = [&](double T) { return c.rise / L - c.beta / L * (T - c.wall); };
    double T = c.inlet;
    double integral = 0;
    for (int k = 0; k < steps; ++k) {
      const double k1 = slope(T), k2 = slope(T + dy / 2 * k1), k3 = slope(T + dy / 2 * k2), k4 = slope(T + dy * k3);
      const double i1 = T, i2 = T + dy / 2 * k1, i3 = T + dy / 2 * k2, i4 = T + dy * k3;
      T += dy / 6 * (k1 + 2 * k2 + 2 * k3 + k4);
      integral += dy / 6 * (i1 + 2 * i2 + 2 * i3 + i4);
    }
    const SlotTemperatures closed = SlotClosedForm(c.inlet, c.wall, c.rise, c.beta);
    EXPECT_NEAR(closed.outlet, T, 1e-11 * std::abs(T)) << "beta " << c.beta;
    EXPECT_NEAR(closed.mean, integral / L, 1e-11 * std::abs(closed.mean)) << "beta " << c.beta;
  }
  // No flow through a slot with a wall: the melt there is at the wall.
  const SlotTemperatures still = SlotClosedForm(230, 236, 4.0, INFINITY);
  EXPECT_EQ(still.outlet, 236.0);
  EXPECT_EQ(still.mean, 236.0);
}

// The default die's cavity 2 flows back towards the inlet over (nearly) all
// of its width: its cells take the melt from the cell after them.  A warmer
// last zone (stations 81 on) then warms cavity 2's cells before it, against
// the die's overall flow, and leaves cavity 1's there as they were (its flow
// goes one way, and slot 1 only forward).  And every cell of cavity 2
// balances with the donor cells of the upwind rule written out again: a
// donor taken from the wrong side leaves a residual of about 1e-5.
TEST(ThermalBalance, BackflowInCavity2IsTakenUpwind) {
  ThermalSetup setup = FiveZones();
  const ModelState base = BalancedFlows(setup);
  int backflowStations = 0;
  for (int i = 2; i <= kIntervals; ++i) backflowStations += base.table.Q2[i] < 0.0 ? 1 : 0;
  EXPECT_GT(backflowStations, kIntervals / 2);
  for (int i = 1; i <= kIntervals; ++i) ASSERT_GT(base.table.DelQ1[i].v, 0.0);
  ASSERT_EQ(base.heat.zone[80], 4);
  ASSERT_EQ(base.heat.zone[81], 5);

  ModelState warmer = base;
  setup.wallC.back() += 10.0;
  warmer.input.thermal = std::make_shared<const ThermalSetup>(setup);
  StartThermal(warmer);
  EnergyBalance(warmer, ComputeRunConstants(warmer.input));
  for (int i = 1; i <= 80; ++i) EXPECT_EQ(warmer.heat.cavity1[i].v, base.heat.cavity1[i].v) << i;
  for (int i = 78; i <= 80; ++i) EXPECT_GT(warmer.heat.cavity2[i].v, base.heat.cavity2[i].v + 1e-6) << i;
  for (int i = 81; i <= kIntervals; ++i) EXPECT_GT(warmer.heat.cavity1[i].v, base.heat.cavity1[i].v) << i;

  const ModelState still = BalancedFlows(FiveZones(/*adiabatic=*/true));
  for (int i = 1; i <= kIntervals; ++i) {
    const CellBalance c = AdiabaticCell(still, 2, i);
    EXPECT_LE(std::abs(c.residual), 1e-10 * c.throughput) << i;
  }
}

// A reversed slot 1 (melt from cavity 2 back into cavity 1) couples the two
// cavities: the flows of the solved die are rearranged, mass kept, so that
// slot 1 runs backwards at interval 40 with cavity 2's pressure above cavity
// 1's there; every cell still balances with the upwind donors, the whole die
// conserves energy, and cavity 1's cell takes cavity 2's melt (after the
// slot's rise) rather than its own.
TEST(ThermalBalance, AReversedSlot1FeedsCavity1FromCavity2) {
  ModelState s = BalancedFlows(FiveZones(/*adiabatic=*/true));
  StationTable& t = s.table;
  const int j = 40;
  const Real delta = 0.05;  // cm3/s back through slot 1
  const Real oldDelQ1 = t.DelQ1[j];
  t.Q1[j + 1] = t.Q1[j] + delta;
  t.DelQ1[j] = -delta;
  t.DelQ1[j + 1] = t.Q1[j + 1] - t.Q1[j + 2];
  t.Q2[j + 1] = t.Q2[j + 1] - oldDelQ1 - delta;
  t.P2[j] = t.P1[j] + 1e5;
  EnergyBalance(s, ComputeRunConstants(s.input));
  const HeatTable& h = s.heat;

  double dissipation = 0, exit = 0;
  for (int i = 1; i <= kIntervals; ++i) {
    for (int cavity : {1, 2}) {
      const CellBalance c = AdiabaticCell(s, cavity, i);
      EXPECT_LE(std::abs(c.residual), 1e-10 * c.throughput) << cavity << " " << i;
    }
    dissipation +=
        (h.cavity1Dissipation[i] + h.cavity2Dissipation[i] + h.slot1Dissipation[i] + h.slot2Dissipation[i]).v;
    exit += Enthalpy(s, t.DelQ2[i], h.exit[i]);
  }
  const double inlet = Enthalpy(s, t.Q1[1], s.input.thermal->inletC);
  EXPECT_LE(std::abs(exit - (inlet + dissipation)), 1e-10 * dissipation);
  // The reversed slot's melt comes from cavity 2's cell with the adiabatic rise of 1e5 Pa.
  EXPECT_NEAR(h.slot1Out[j].v, h.cavity2[j].v + 1e5 / h.rhoCp.v, 1e-9);
  EXPECT_GT(h.slot1Dissipation[j].v, 0.0);
}

// An exit flow into the die has no temperature: the case ends with its own
// outcome and message.
TEST(ThermalBalance, ExitInflowEndsTheCase) {
  ModelState s = BalancedFlows(FiveZones());
  s.table.DelQ2[37] = -1e-3;
  const std::optional<StageFailure> failed = FailureOf([&] { EnergyBalance(s, ComputeRunConstants(s.input)); });
  ASSERT_TRUE(failed.has_value());
  EXPECT_EQ(failed->outcome, Outcome::ExitInflow);
  EXPECT_EQ(OutcomeName(failed->outcome), "exit-inflow");
  EXPECT_NE(failed->message.find("interval 37"), std::string::npos) << failed->message;
}

}  // namespace
}  // namespace tarnivel

namespace tarnivel {
namespace {

double LargestRelativeDifference(const Column& a, const Column& b, int from, int to) {
  double scale = 0, largest = 0;
  for (int i = from; i <= to; ++i) scale = std::max(scale, std::abs(b[i].v));
  for (int i = from; i <= to; ++i) largest = std::max(largest, std::abs((a[i] - b[i]).v) / scale);
  return largest;
}

// Walls at the inlet temperature and no dissipation (the test hook): the
// melt stays at the inlet temperature (the balance is solved for the rise
// above it, zero here to the bit), every shift ratio is 1, and the coupled
// solve is the isothermal die's, bit for bit, in both modes (beyond the
// 1e-13 asked).
TEST(ThermalSolve, WallsAtTheInletWithoutDissipationReproduceTheIsothermalDie) {
  ThermalSetup setup = FiveZones();
  setup.withoutDissipation = true;
  for (double& wall : setup.wallC) wall = setup.inletC;
  for (const bool precise : {true, false}) {
    SCOPED_TRACE(precise ? "precise" : "shooting");
    ModelState isothermal = DieWith(nullptr);
    ModelState thermal = DieWith(&setup);
    if (precise) {
      const PreciseOutcome a = RunPreciseSolver(isothermal);
      const PreciseOutcome b = RunPreciseSolver(thermal);
      ASSERT_TRUE(a.converged()) << a.message;
      ASSERT_TRUE(b.converged()) << b.message;
      // A loose first round finds the temperatures unmoved; one full, checked round ends it.
      EXPECT_EQ(b.thermalAlternations, 2);
    } else {
      ASSERT_TRUE(RunSolver(isothermal).converged());
      ASSERT_TRUE(RunSolver(thermal).converged());
    }
    const StationTable& ti = isothermal.table;
    const StationTable& tt = thermal.table;
    for (const Column StationTable::*column :
         {&StationTable::P1, &StationTable::Q1, &StationTable::P2, &StationTable::Q2, &StationTable::DelQ2,
          &StationTable::APP_VIS_C1, &StationTable::APP_VIS_C2, &StationTable::VIS_S2}) {
      EXPECT_EQ(LargestRelativeDifference(tt.*column, ti.*column, 1, kIntervals), 0.0);
    }
    EXPECT_EQ(thermal.Uniformity.v, isothermal.Uniformity.v);
    for (int i = 1; i <= kIntervals; ++i) EXPECT_EQ(thermal.heat.exit[i].v, setup.inletC) << i;
  }
}

}  // namespace
}  // namespace tarnivel
namespace tarnivel {
namespace {

// The data sheet's law, its viscosity rising with the pressure (D3 > 0): the
// thermal model shifts it by its own WLF constants (its aT at zero gauge
// pressure, the pressure's shift that of the inlet temperature), and both
// modes solve it alike, within the shooting iteration's tolerance.
TEST(ThermalSolve, APressureDependentCrossWlfMeltSolvesInBothModesAlike) {
  const MeltLaw underPressure = test::CrossWlf(0.25, 3.0e4, 4.8e10, 373.15, 1.5e-7, 25.7, 61.06);
  MeltLaw atRest = underPressure;
  atRest.d3 = 0.0;
  const ThermalSetup setup = FiveZones();
  const auto die = [&](const MeltLaw& law, const ThermalSetup* thermal) {
    ModelState state = CaseWith();
    SetMelt(state.input, law, setup.inletC);
    if (thermal) state.input.thermal = std::make_shared<const ThermalSetup>(*thermal);
    return state;
  };
  ModelState shot = die(underPressure, &setup);
  ModelState precise = die(underPressure, &setup);
  ModelState isothermal = die(underPressure, nullptr);
  ModelState unpressed = die(atRest, &setup);
  const SolverOutcome s = RunSolver(shot);
  const PreciseOutcome p = RunPreciseSolver(precise);
  ASSERT_TRUE(s.converged()) << s.message;
  ASSERT_TRUE(p.converged()) << p.message;
  EXPECT_GT(p.thermalAlternations, 1);
  ASSERT_TRUE(RunPreciseSolver(isothermal).converged());
  ASSERT_TRUE(RunPreciseSolver(unpressed).converged());
  // The shooting iteration stops with the far-end flows within 1e-5 of Qin.
  EXPECT_TRUE(RelativelyNear(shot.table.P1[1], precise.table.P1[1], 1e-4));
  EXPECT_TRUE(RelativelyNear(shot.Uniformity, precise.Uniformity, 1e-5));
  // The exit's mean to a thousandth of its rise above the inlet.
  const ThermalSummary shotSummary = SummariseThermal(shot);
  const ThermalSummary preciseSummary = SummariseThermal(precise);
  EXPECT_NEAR(shotSummary.exitMeanC, preciseSummary.exitMeanC, 1e-3 * (preciseSummary.exitMeanC - setup.inletC));
  // The heat and the pressure both reach the flow.
  EXPECT_GT(preciseSummary.exitMinC, setup.inletC);
  EXPECT_GT(std::abs(precise.Uniformity.v - isothermal.Uniformity.v), 1e-3);
  EXPECT_GT(precise.table.P1[1].v, 1.01 * unpressed.table.P1[1].v);
}

}  // namespace
}  // namespace tarnivel

namespace tarnivel {
namespace {

// A cell or slot whose temperature leaves the shift's range has no shift
// ratio: below a WLF shift's pole (reference_C - C2, 158.4 C here) the
// formula's aT falls back from infinity to 0, a melt that would flow freely
// there, and an Arrhenius shift has none below absolute zero.  Each is a
// fault, never a ratio; a colder cell within the range has a finite ratio
// above 1 (a stiffer melt), however large.
TEST(ThermalShift, ATemperatureOutsideTheShiftsRangeIsAFault) {
  const MeltLaw wlf = test::WithWlf(Cross(2425.47, 0.367989, 0.326877), 210.0, 17.44, 51.6);
  // A data sheet's law has its own pole, D2 - A2 = 38.94 C.
  const MeltLaw sheet = test::CrossWlf(0.25, 3.0e4, 4.8e10, 373.15, 0.0, 25.7, 61.06);
  struct Case {
    MeltLaw law;
    double cellC;
    bool fault;
  };
  const std::vector<Case> cases = {
      {wlf, 175.0, false},   {wlf, 162.0, false},    {wlf, 158.4, true},    {wlf, 150.0, true},  {wlf, 100.0, true},
      {Ldpe(), 20.0, false}, {Ldpe(), -280.0, true}, {sheet, 100.0, false}, {sheet, 38.0, true},
  };
  for (const Case& c : cases) {
    ModelState state = CaseWith({});
    SetMelt(state.input, c.law, 230.0);
    state.input.thermal = std::make_shared<const ThermalSetup>(FiveZones());
    StartThermal(state);
    state.heat.cavity2[40] = c.cellC;
    if (c.fault) {
      EXPECT_THROW(ThermalShifts(state), FloatingPointFault) << c.cellC;
      continue;
    }
    ThermalShifts(state);
    EXPECT_TRUE(std::isfinite(state.heat.shiftC2[40].v)) << c.cellC;
    EXPECT_GT(state.heat.shiftC2[40].v, 1.0) << c.cellC;
  }
}

}  // namespace
}  // namespace tarnivel
