// The thermal model: the melt's temperature in every cavity cell and slot of
// the discrete die, heated by its own dissipation and by the die wall's
// heater zones, and the viscosities that follow from it.  Without a
// ThermalSetup on the input nothing here runs and every output is the
// isothermal die's.
//
// Units.  The flow model works in cm, Pa and cm3/s; the heat in SI.  They
// meet in one unit of power, Pa.cm3/s (= 1e-6 W): rho cp in J/(m3.K) is a
// pressure per kelvin (Pa/K), so rho cp Q T with Q in cm3/s and T in K (or
// deg C, differences only) is in Pa.cm3/s, as is a dissipation Q (cm3/s)
// times a pressure drop (Pa).  A heat transfer coefficient h (W/(m2.K)) over
// an area A (cm2) is h A 1e-4 W/K = h A 100 Pa.cm3/(s.K).  Temperatures are
// in deg C.
//
// The model, per station and interval of the discrete model (interval i from
// station i to i + 1, length DelX = W / 100):
//   rho = 1000 Rho kg/m3 (Rho in g/cm3; or the setup's density), cp the
//   melt's heat capacity (J/(kg.K)), k its conductivity (W/(m.K)).
//   Tw[i], the wall temperature of interval i: the setpoint of the heater
//   zone that holds X[i] (zone j holds [x_j, x_j+1), so a station on a
//   boundary starts the next zone).
//
// Cavity cells.  Each cavity's interval i is one well-mixed cell, of
// temperature Tc1[i] (cavity 1) and Tc2[i] (cavity 2).  Melt crosses a
// station at the temperature of the cell it comes from (upwind: the cell
// before it for a flow towards the far end, the cell after it for a
// backflow; cavity 1's station 1 brings the inlet temperature; the far end,
// station 101, is closed).  A cell's energy balance:
//     rho cp sum(inflow T_from) + D_k[i] + hA_k[i] (Tw[i] - Tck[i])
//         = rho cp sum(outflow) Tck[i]
// over its crossing and slot flows, with
//   D_k[i]  = Qk[i] Fk[i] DelX                    dissipation, Pa.cm3/s
//             Fk[i] the friction term of the flow derivatives at station i
//             (Pa/cm, with the sign of Qk[i], so D >= 0); the inertia term
//             is reversible and not dissipated; D_2[1] = 0 (Q2[1] = 0)
//   hA_k[i] = h_c Pe_k[i] DelX 100                Pa.cm3/(s.K)
//   h_c     = Nu_c k / (Dh_k[i] / 100)            W/(m2.K), Dh in cm
// (cavity 1's wall area carries no 1 / cos theta).  Station i's cavity
// viscosity, used on interval i only, takes cell i's temperature.  For
// given flows this is one linear system (lower triangular in the flow's
// order where slot 1 does not reverse; a reversed slot 1 couples the two
// cavities), solved at once as a banded system (EnergyBalance).
//
// Slots.  The melt entering slot k at interval i at T_in (the upstream
// cavity cell's: cavity 1's for slot 1, cavity 2's for a reversed slot 1,
// DelQ1 < 0, and for slot 2) with the pressure drop dp across the slot in
// its flow direction (P1[i] - P2[i] for slot 1, P2[i] - P1[i] reversed,
// P2[i] for slot 2) and the flow per unit width q = |DelQ| / DelX (cm2/s)
// obeys along the slot length L
//     dT/dy = dp / (rho cp L) - (2 h_s / (rho cp q)) (T - Tw),
//     h_s = Nu_s k / (2 H)                        W/(m2.K), H in m
// whose exact solution gives, with
//     beta = 2 h_s L / (rho cp q) = Nu_s k (L / H) / (rho cp q 1e-4)
//     g(beta) = (1 - e^-beta) / beta,
// the outlet  T_out = Tw + (T_in - Tw) e^-beta + (dp / (rho cp)) g(beta)
// and the length-mean temperature
//     T_mean = Tw + (T_in - Tw) g(beta) + (dp / (rho cp beta)) (1 - g(beta)),
// which tend to the adiabatic rise dp / (rho cp) (and half of it) as
// beta -> 0.  The slot relation of that interval uses the melt's viscosity
// at T_mean; slot 1's outlet feeds cavity 2's cell at T_out, slot 2's outlet
// is the exit temperature of the interval.  An exit flow into the die
// (DelQ2 < 0) has no temperature: the case ends with Outcome::ExitInflow.
//
// Viscosities.  The temperature enters through the material's shift alone,
// tau(gamma, T) = tau_ref(aT(T) gamma).  The melt is set at the inlet
// temperature T0, so at T the shift ratio r = aT(T) / aT(T0) gives
//     cavity:  eta_T(Gamma) = r eta_T0(r Gamma)
//     slot:    q_T(dp)      = q_T0(dp) / r   (the power law of the die's own
//              formulas: its length taken as L r^n, the same relation)
// with r at Tck[i] for the cavities and at T_mean for the slots.  A cross-wlf
// law's aT is its own, eta0(T, 0) / D1 (MeltLaw.h); with D3 > 0 the
// pressure's shift s(p) stays the one at the inlet temperature (Melt.h), so
// that the melt at T and p is taken as r(T) s_T0(p) times the reference:
// the pressure's share of ln aT, A1 D3 p / (A2 + T - D2), is that of T0, off
// by A1 D3 p (T - T0) / (A2 + T0 - D2)^2 in ln eta: 0.011 for 5 K and
// 20 MPa at A1 = 25.7, D3 = 1.5e-7 K/Pa, A2 + T0 - D2 = 191 K.  The cavity
// viscosity the energy balance reads is the one the flow equations use, at
// the station's pressure.
// A temperature outside the shift's range (InShiftRange) has no aT: the case
// ends with a floating-point fault (an invalid operation), never with a
// ratio of the formula beyond its pole.  Walls and inlet within the range
// keep every temperature of a balanced die within it, as the melt is never
// colder than the coldest of them (the case's input refuses walls outside
// it, study/CaseThermal.h).
//
// adiabatic = true sets both Nusselt numbers to 0 (the beta -> 0 limits).
//
// Solving.  See PreciseSolver.cpp (the coupled solve) and
// ShootingIteration.cpp (the temperatures lagged one sweep, as the cavity
// viscosities are).
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "solver/Dual.h"
#include "solver/MeltLaw.h"
#include "solver/ModelState.h"
#include "solver/Rheology.h"

namespace tarnivel {

// The heater zones, the inlet and the melt's heat, as a thermal file gives them.
struct ThermalSetup {
  std::string fileName;  // the file it was read from, as the run named it
  std::string name;
  double inletC = 0;                // deg C, the melt's temperature at cavity 1's inlet
  double heatCapacity = 0;          // J/(kg.K), cp
  double conductivity = 0;          // W/(m.K), k
  double densityKgPerM3 = 0;        // kg/m3; 0: 1000 Rho
  double slotNusselt = 7.54;        // -, parallel plates at constant wall temperature
  double cavityNusselt = 3.66;      // -, tube at constant wall temperature
  bool adiabatic = false;           // both Nusselt numbers taken as 0
  std::vector<double> zoneX;        // cm, boundaries, rising from 0 to W (zones + 1)
  std::vector<double> wallC;        // deg C, one setpoint per zone
  bool withoutDissipation = false;  // a test hook: no dissipation in cavities and slots

  int zones() const { return static_cast<int>(wallC.size()); }
};

// The outlet and length-mean temperature of a slot (deg C).
struct SlotTemperatures {
  double outlet = 0;
  double mean = 0;
};

// The closed forms above for the inlet T_in, wall Tw (deg C), the adiabatic
// rise dp / (rho cp) (K) and beta >= 0 (beta = +inf: no flow, the wall's
// temperature).
SlotTemperatures SlotClosedForm(double inletC, double wallC, double adiabaticRiseK, double beta);

// The zone (1-based) that holds x (cm): the last zone whose start is at or
// before x.
int ZoneOf(const ThermalSetup& setup, double x);

// The temperatures of the die at rest before any flow: every cell, slot and
// exit at the inlet temperature, every shift ratio 1, the zones and walls
// of the intervals.
void StartThermal(ModelState& state);

// The energy balance of the cells and slots for the flows, pressures and
// cavity viscosities in the state: writes every temperature of state.heat
// and the dissipations, from nothing else.  Throws ExitInflowFailure for an
// exit flow into the die (before it writes anything), FloatingPointFault at
// a formula that faults.
void EnergyBalance(ModelState& state, const RunConstants& run);

// What the energy balance reads of a die, as the scalar S: the flows, the
// pressures, the leaks and the cavity viscosities at the stations, the
// geometry of the intervals, the walls' temperatures, and the numbers of the
// run and of the thermal setup that a sensitivity may vary (the Nusselt
// numbers already 0 when the setup is adiabatic).
template <typename S>
struct BalanceInput {
  using ColumnOf = std::array<S, kStations + 1>;
  ColumnOf Q1, P1, Q2, P2, DelQ1, DelQ2, viscosity1, viscosity2;
  ColumnOf A1, L1, Pe1, Dh1, H1, A2, L2, Pe2, Dh2, H2;
  ColumnOf wall;  // deg C, Tw of the interval
  S Lambda1 = 0.0, Lambda2 = 0.0, cosTheta = 1.0;
  S rho = 0.0;   // kg/m3
  S DelX = 0.0;  // cm
  S inletC = 0.0, slotNusselt = 0.0, cavityNusselt = 0.0;
};

// What it gives: every temperature (deg C) and dissipation (Pa.cm3/s) of
// HeatTable, and rho cp (Pa/K).
template <typename S>
struct BalanceOutput {
  using ColumnOf = std::array<S, kStations + 1>;
  ColumnOf cavity1, cavity2, slot1Mean, slot1Out, slot2Mean, exit;
  ColumnOf cavity1Dissipation, cavity2Dissipation, slot1Dissipation, slot2Dissipation;
  S rhoCp = 0.0;
};

// The energy balance on parameter duals: the same formulas and elimination
// as EnergyBalance, so that the temperatures' derivatives along the inputs'
// (the linearised balance, dT = dE/dx dx + dE/dtheta) are exact to rounding
// (Sensitivity.h).  Throws as EnergyBalance does.
BalanceOutput<ParameterDual> EnergyBalanceDerivative(const ThermalSetup& setup, const BalanceInput<ParameterDual>& in);

// Whether aT has a meaning at temperatureC (deg C): above absolute zero, and
// for a WLF shift above its pole, C2 + T - reference_C > 0, for a cross-wlf
// law above its own, A2 + T - D2 > 0 (T in K).
bool InShiftRange(const BasicMeltLaw<double>& law, double temperatureC);

// The shift ratios of state.heat from its temperatures; FloatingPointFault
// (InvalidOperation) for a temperature outside the shift's range.
void ThermalShifts(ModelState& state);

// The cavity viscosities of the update pass at their cells' temperatures:
// r eta(r Gamma) from the shear rates APP_SR_C and the shift ratios.
void ShiftCavityViscosities(ModelState& state, const RunConstants& run);

// EnergyBalance, ThermalShifts and ShiftCavityViscosities in turn: the
// temperatures of the flows just found and the viscosities the next sweep
// takes.  Returns the largest change of a cell's temperature (K).
double ThermalUpdate(ModelState& state, const RunConstants& run);

// The thermal model's figures of a solved die: the exit temperatures
// (deg C), their mean weighted by the exit flows DelQ2, the lowest and the
// highest with their intervals, and the hottest cavity cell.
struct ThermalSummary {
  double exitMeanC = 0;
  double exitMinC = 0;
  int exitMinInterval = 0;
  double exitMaxC = 0;
  int exitMaxInterval = 0;
  double cavityMaxC = 0;
  int cavityMaxCavity = 0;  // 1 or 2
  int cavityMaxInterval = 0;
};
ThermalSummary SummariseThermal(const ModelState& state);

// The thermal model's numbers that are parameters like the 21, by name:
// inlet_temperature_C, slot_nusselt, cavity_nusselt and wall_C_1 ..
// wall_C_N (the zones' setpoints).  An index: 0, 1, 2, then 2 + j for zone j.
inline constexpr int kThermalParameterCount = 3 + 100;  // up to kMaxHeaterZones (report/ThermalFile.h) zones
// The index of `name`, or -1.
int FindThermalParameter(std::string_view name);
std::string_view ThermalParameterName(int index);
// The number `index` names in `setup`, or null for a zone it has not.
double* ThermalParameterOf(ThermalSetup& setup, int index);
// Why `value` cannot be that number ("must be above absolute zero (-273.15)",
// "must not be negative"), or "".
std::string ThermalParameterProblem(int index, double value);

// An exit flow into the die, DelQ2 < 0, at an interval.
class ExitInflowFailure : public std::runtime_error {
 public:
  explicit ExitInflowFailure(int interval);
  int interval() const noexcept { return interval_; }

 private:
  int interval_;
};

}  // namespace tarnivel
