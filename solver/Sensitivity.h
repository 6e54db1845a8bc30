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
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "solver/Melt.h"
#include "solver/ModelState.h"

namespace tarnivel {

// A quantity a derivative can be taken with respect to: one of the die's 21
// parameters, or of a material's (its law's parameters, its shift's, the
// melt temperature), each seeded where it enters the formulas.  A general
// law's parameters enter through its slot and cavity relations (Melt.h); the
// plateau law's through parameters 16-19, which it writes shifted to the
// temperature.
struct SensitivityParameter {
  enum class Kind { Die, Melt };
  Kind kind = Kind::Die;
  int index = 0;  // into kParameters
  MeltParameter melt = MeltParameter::None;

  static SensitivityParameter OfDie(int k) { return {Kind::Die, k, MeltParameter::None}; }
  static SensitivityParameter OfMelt(MeltParameter p) { return {Kind::Melt, 0, p}; }
  friend bool operator==(const SensitivityParameter&, const SensitivityParameter&) = default;
};

// Every parameter of the die in `state`, in canonical order; with a material
// (SetMelt), parameters 16-19 are not inputs and give way to the material's
// parameters, named by their material-file keys, and the temperature.
std::vector<SensitivityParameter> SensitivityParameters(const ModelState& state);
std::string SensitivityParameterName(const SensitivityParameter& parameter);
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
// is not finite (a parameter at a point where the formulas have no slope),
// and nothing for a die with a body (DieBody.h), which they do not cover yet.
std::optional<Sensitivities> DieSensitivities(const ModelState& solved,
                                              const std::vector<SensitivityParameter>& parameters);

}  // namespace tarnivel
