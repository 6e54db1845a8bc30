// Sensitivities of a solved die: the derivatives of its uniformity U and its
// entrance pressure P1[1] with respect to its parameters, exact to rounding.
//
// The precise mode's solution x satisfies R(x, theta) = 0 for the parameters
// theta, so by the implicit function theorem dx/dtheta = -J^-1 dR/dtheta, J
// being the Newton system's Jacobian at x: one banded factorisation, then
// one solve per parameter.  dR/dtheta comes from one pass of parameter duals
// (ParameterDual) through the residual's own formulas with the parameter
// seeded in the input, so that it reaches every formula the parameter reaches:
// the derived EtaCr and Theta, the run's constants, the geometry, the
// coefficients and the steps, and for Qin the inlet flow Q1[1].  P1[1] is an
// unknown; U follows from the flows through the leak flows and the evenness
// of the exit flow, which the same duals carry.
//
// With a die body (DieBody.h) the slot relations take the gaps under load,
// held at the solution's pressures, with their derivatives: through the
// machined gap (H1 or H2 where no profile replaces it, W through the
// stations' positions on a profile, a machined point's own value) and
// through the compliances (W likewise, a compliance's own value); the
// pressures' share is in the Newton system's Jacobian already.
//
// With a thermal model (Thermal.h) the solution is the fixed point of two
// maps: the flows x solve R(x, r, theta) = 0 for the shift ratios r held, and
// the temperatures T = E(x, theta) solve the energy balance for the flows
// held, r = aT(T) / aT(T_in) at every cell and slot mean.  Its derivative
// solves the coupled linear system
//     J dx + R_r dr = -R_theta,   dT = E_x dx + E_theta,
//     dr = r (dlnaT/dT dT + dlnaT/dtheta - dlnaT(T_in)/dtheta),
// by the same alternation the solver uses, linearised: dT_0 = 0, then
//     dx_k = -J^-1 (R_theta + R_r dr(dT_k)),  dT_k+1 = E_x dx_k + E_theta,
// until no dT moves by more than 1e-13 of the largest, the derivative of the
// solver's own fixed point.  It contracts as the alternation does (by about
// 20 to 50 a round: 9 or 10 rounds for the README's LDPE die).  What does
// not change from round to round is computed once: per die, R_r (block
// diagonal: interval i's step reads its own four ratios, so one pass of
// duals seeded on every ratio gives all blocks) and the cavity viscosities'
// slopes in Q, P and r, which the balance's dissipation reads; per parameter,
// one dual pass of the residual at fixed temperatures (R_theta and the
// ratios' direct share) and the viscosities' share of theta.  A round is then
// one solve with J's factors and one dual pass of the energy balance
// (EnergyBalanceDerivative, whose elimination carries dT exactly): all 30
// parameters of the README's die cost about 11 of its thermal precise solves
// (bench/ToleranceBench.cpp).  A Schur complement on x alone would need E_x,
// dense (a cell's temperature depends on every flow upstream of it), as a 402
// x 402 matrix.
//
// With a die body the balance reads the gaps under load, whose derivatives
// are the parameter's at the solution's pressures (as the residual's) plus
// the pressures' own, dP through the compliances.
//
// W's derivative keeps each interval in its heater zone (the zones'
// boundaries taken to move with the width): a boundary on a station, as the
// file's usually are, would otherwise hand that station to the other zone.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "solver/Melt.h"
#include "solver/ModelState.h"

namespace tarnivel {

// A number of a die body: a compliance of the local model (slot k's per
// pressure of cavity m: a constant, or one point of its profile) or one point
// of a slot's machined gap profile (a constant gap is a profile of one point).
struct BodyNumber {
  enum class Kind { Compliance, MachinedGap };
  Kind kind = Kind::Compliance;
  int slot = 0;           // 0 for slot 1
  int cavity = 0;         // a compliance's: 0 per P1, 1 per P2
  std::size_t point = 0;  // into the profile's points
  friend bool operator==(const BodyNumber&, const BodyNumber&) = default;
};

// A quantity a derivative can be taken with respect to: one of the die's 21
// parameters, of a material's (its law's parameters, its shift's, the melt
// temperature) or of a die body's, each seeded where it enters the formulas.  A general
// law's parameters enter through its slot and cavity relations (Melt.h); the
// plateau law's through parameters 16-19, which it writes shifted to the
// temperature.
struct SensitivityParameter {
  enum class Kind { Die, Melt, Body, Thermal };
  Kind kind = Kind::Die;
  int index = 0;  // into kParameters, or a thermal number's (FindThermalParameter)
  MeltParameter melt = MeltParameter::None;
  BodyNumber body;

  static SensitivityParameter OfDie(int k) { return {Kind::Die, k, MeltParameter::None, {}}; }
  static SensitivityParameter OfMelt(MeltParameter p) { return {Kind::Melt, 0, p, {}}; }
  static SensitivityParameter OfBody(BodyNumber n) { return {Kind::Body, 0, MeltParameter::None, n}; }
  static SensitivityParameter OfThermal(int k) { return {Kind::Thermal, k, MeltParameter::None, {}}; }
  friend bool operator==(const SensitivityParameter&, const SensitivityParameter&) = default;
};

// Every parameter of the die in `state`, in canonical order; with a material
// (SetMelt), parameters 16-19 are not inputs and give way to the material's
// parameters, named by their material-file keys, and the temperature.  With a
// die body, a gap it machines to a profile (H1, H2) is no input either; after
// the parameters come the body's numbers: the local model's four compliances
// (each point of a profile), then each point of each machined gap profile.
// A body number's name is its key in the die-body file, with the point
// (1-based) of a profile in brackets: slot2_per_P2_um_per_MPa[2],
// slot2_gap[3]; a compliance is in um/MPa, a gap in cm.  With a thermal
// model the melt temperature gives way to the inlet temperature, and the
// thermal numbers follow: inlet_temperature_C, slot_nusselt, cavity_nusselt,
// wall_C_1 .. wall_C_N.
std::vector<SensitivityParameter> SensitivityParameters(const ModelState& state);
std::string SensitivityParameterName(const SensitivityParameter& parameter);
// The same, with the point of a body profile of several: slot2_gap[3].
std::string SensitivityParameterName(const ModelState& state, const SensitivityParameter& parameter);
double SensitivityParameterValue(const ModelState& state, const SensitivityParameter& parameter);

struct ParameterSensitivity {
  SensitivityParameter parameter;
  std::string name;
  double value = 0;  // the parameter's value, in its unit
  double dU = 0;     // dU/dparameter, 1/unit
  double dP1 = 0;    // d(entrance pressure)/dparameter, Pa/unit
  // Relative elasticities: parameter / U * dU/dparameter, and the same for P1.
  double elasticityU = 0;
  double elasticityP1 = 0;
};

struct Sensitivities {
  double uniformity = 0;                         // U of the die
  double entrancePressurePa = 0;                 // P1[1]
  std::vector<ParameterSensitivity> parameters;  // in the order asked for
};

// The sensitivities of the die that a converged RunPreciseSolver left in
// `solved` (its input, geometry, profile and P1Guess/P2Guess).  Nothing when
// the Newton system cannot be evaluated or factored there, or a derivative
// is not finite (a parameter at a point where the formulas have no slope).
std::optional<Sensitivities> DieSensitivities(const ModelState& solved,
                                              const std::vector<SensitivityParameter>& parameters);

}  // namespace tarnivel
