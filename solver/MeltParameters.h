// A melt law's vocabulary, written once: per law (and per temperature
// shift) the table of its parameters, each with its key in material files and
// reports, its unit, its member of MeltLaw, whether a file must name it, and
// how tarnivel-fit fits it.  The material reader and writer, the fit and the
// sensitivities all iterate these tables; a new law's parameters go here.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "solver/MeltLaw.h"

namespace tarnivel {

// A quantity of the melt a derivative can be taken with respect to: one of
// the law's parameters (MeltLaw's members) or the melt temperature.
enum class MeltParameter {
  None,
  Eta0,         // Pa.s, cross and carreau-yasuda
  Lambda,       // s
  N,            // -, every law but the plateau law
  EtaInf,       // Pa.s, carreau-yasuda
  A,            // -, carreau-yasuda
  K,            // Pa.s^n, power law
  EtaMax,       // Pa.s, power law
  PlateauEta0,  // the plateau law's parameters 16-19
  PlateauGamma0,
  PlateauPowerN,
  PlateauGammaCr,
  ReferenceC,        // deg C, the shift's reference temperature
  ActivationEnergy,  // J/mol, arrhenius
  C1,                // -, wlf
  C2,                // K, wlf
  Temperature,       // deg C, the melt temperature
};

// Whether a material file must name a key.
enum class KeyUse {
  Required,
  Defaulted,  // may be left out: then `byDefault`; always written
  Bound,      // may be left out: no bound (0); written, and positive, only when set
};

// How tarnivel-fit fits a parameter: held at a value the fit chooses, or
// fitted as itself or as its logarithm (a positive parameter).
enum class FitAs { Held, Itself, Logarithm };

struct MeltKey {
  MeltParameter parameter;
  std::string_view key;   // in material files and reports
  std::string_view unit;  // "" for none
  FitAs fit = FitAs::Held;
  // The fitted value's bounds (a logarithm's are their logarithms); both 0:
  // none but the logarithm's within +-60.
  double fitLower = 0, fitUpper = 0;
  KeyUse use = KeyUse::Required;
  double byDefault = 0;  // the value of a key left out
};

inline constexpr double kFittedIndexLower = 0.01;  // a fitted power-law index's bounds
inline constexpr double kFittedIndexUpper = 1.5;

// The keys of each law and shift, in the order files and reports list them.
inline constexpr MeltKey kPlateauKeys[] = {
    {MeltParameter::PlateauEta0, "Eta0", "Pa.s", FitAs::Logarithm},
    {MeltParameter::PlateauGamma0, "Gamma0", "1/s"},  // held at 1: Eta0 is the consistency
    {MeltParameter::PlateauPowerN, "PowerN", "", FitAs::Itself, kFittedIndexLower, kFittedIndexUpper},
    {MeltParameter::PlateauGammaCr, "GammaCr", "1/s"},  // held at the data's lowest shear rate
};
inline constexpr MeltKey kPowerLawKeys[] = {
    {MeltParameter::K, "K", "Pa.s^n", FitAs::Logarithm},
    {MeltParameter::N, "n", "", FitAs::Itself, kFittedIndexLower, kFittedIndexUpper},
    {MeltParameter::EtaMax, "eta_max", "Pa.s", FitAs::Held, 0, 0, KeyUse::Bound},  // set below the data
};
inline constexpr MeltKey kCrossKeys[] = {
    {MeltParameter::Eta0, "eta0", "Pa.s", FitAs::Logarithm},
    {MeltParameter::Lambda, "lambda", "s", FitAs::Logarithm},
    {MeltParameter::N, "n", "", FitAs::Itself, kFittedIndexLower, kFittedIndexUpper},
};
inline constexpr MeltKey kCarreauYasudaKeys[] = {
    {MeltParameter::Eta0, "eta0", "Pa.s", FitAs::Logarithm},
    {MeltParameter::Lambda, "lambda", "s", FitAs::Logarithm},
    {MeltParameter::N, "n", "", FitAs::Itself, kFittedIndexLower, kFittedIndexUpper},
    {MeltParameter::EtaInf, "eta_inf", "Pa.s", FitAs::Held, 0, 0, KeyUse::Defaulted, 0.0},
    {MeltParameter::A, "a", "", FitAs::Logarithm, 0.05, 20.0, KeyUse::Defaulted, 2.0},
};
inline constexpr MeltKey kArrheniusKeys[] = {
    {MeltParameter::ReferenceC, "reference_C", "C"},  // held: the data's or the user's
    {MeltParameter::ActivationEnergy, "activation_energy_J_per_mol", "J/mol", FitAs::Logarithm, 1.0, 1e7},
};
inline constexpr MeltKey kWlfKeys[] = {
    {MeltParameter::ReferenceC, "reference_C", "C"},
    {MeltParameter::C1, "C1", "", FitAs::Logarithm, 1e-3, 1e3},
    {MeltParameter::C2, "C2", "K", FitAs::Logarithm, 1.0, 1e5},  // the fit raises the lower bound to the data's
};

// A material's properties beside its law, each optional in a material file:
// the density replaces the die's parameter 20 (Rho, which a run then may not
// name), the heat properties are kept for a thermal calculation.
enum class MaterialProperty { Density, HeatCapacity, ThermalConductivity };
struct MaterialPropertyKey {
  MaterialProperty property;
  std::string_view key;  // in material files and reports
  std::string_view unit;
};
inline constexpr MaterialPropertyKey kMaterialPropertyKeys[] = {
    {MaterialProperty::Density, "density_g_per_cm3", "g/cm3"},
    {MaterialProperty::HeatCapacity, "heat_capacity_J_per_kg_K", "J/(kg K)"},
    {MaterialProperty::ThermalConductivity, "thermal_conductivity_W_per_m_K", "W/(m K)"},
};

std::span<const MeltKey> LawKeys(LawKind law);
std::span<const MeltKey> ShiftKeys(ShiftKind shift);  // none for ShiftKind::None

// The member of `law` that `parameter` names; null for the melt temperature
// and None.  For any scalar, so that the fit sets the same members.
template <typename S>
S* LawMember(BasicMeltLaw<S>& law, MeltParameter parameter) {
  using P = MeltParameter;
  switch (parameter) {
    case P::Eta0:
      return &law.eta0;
    case P::Lambda:
      return &law.lambda;
    case P::N:
      return &law.n;
    case P::EtaInf:
      return &law.etaInf;
    case P::A:
      return &law.a;
    case P::K:
      return &law.K;
    case P::EtaMax:
      return &law.etaMax;
    case P::PlateauEta0:
      return &law.plateauEta0;
    case P::PlateauGamma0:
      return &law.plateauGamma0;
    case P::PlateauPowerN:
      return &law.plateauN;
    case P::PlateauGammaCr:
      return &law.plateauGammaCr;
    case P::ReferenceC:
      return &law.shift.referenceC;
    case P::ActivationEnergy:
      return &law.shift.activationEnergy;
    case P::C1:
      return &law.shift.c1;
    case P::C2:
      return &law.shift.c2;
    case P::Temperature:
    case P::None:
      break;
  }
  return nullptr;
}

// The melt's parameters of `law` (with its shift's, then the temperature), in
// the order a material file lists them, and their names there.
std::vector<MeltParameter> MeltParameters(const MeltLaw& law);
std::string_view MeltParameterName(MeltParameter parameter);  // "eta0", ..., "temperature"
double MeltParameterValue(const MeltLaw& law, double temperatureC, MeltParameter parameter);
// The number `parameter` names: a member of `law`, or `temperatureC` itself
// for the melt temperature (and for None).
double& MeltParameterNumber(MeltLaw& law, double& temperatureC, MeltParameter parameter);
// d ln aT / d parameter at the melt temperature (0 for the law's own parameters).
double ShiftLogSlope(const TemperatureShift& shift, double temperatureC, MeltParameter parameter);

}  // namespace tarnivel
