// The melt's viscosity law: viscosity (Pa.s) against shear rate (1/s) at a
// reference temperature, and its shift with the melt temperature (deg C).
//
// The die's own law, the power law with a Newtonian plateau whose constants
// are parameters 16-19 of the die (Eta0, Gamma0, PowerN, GammaCr), keeps its
// own formulas in Rheology.h; the other laws go through the general slot and
// cavity relations.  Time-temperature superposition holds for every law:
//   eta(gamma, T) = aT * eta_ref(aT * gamma).
//
// The formulas are written once for any scalar type S with ADL-visible pow,
// exp and log10 (double; an automatic-differentiation type in a fit), so the
// fit and the solver evaluate the very same expressions.
#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <string_view>

namespace tarnivel {

enum class LawKind { PowerLawPlateau, PowerLaw, Cross, CarreauYasuda };
enum class ShiftKind { None, Arrhenius, Wlf };

// The names of material files and of the command line.
std::string_view LawName(LawKind law);        // "power-law-plateau", "power-law", "cross", "carreau-yasuda"
std::string_view ShiftName(ShiftKind shift);  // "none", "arrhenius", "wlf"
std::optional<LawKind> ParseLawName(std::string_view name);
std::optional<ShiftKind> ParseShiftName(std::string_view name);

inline constexpr double kGasConstant = 8.314462618;     // J/(mol K)
inline constexpr double kCelsiusZeroInKelvin = 273.15;  // K

template <typename S>
struct BasicTemperatureShift {
  ShiftKind kind = ShiftKind::None;
  S referenceC = S(0);        // deg C, the temperature of the law's constants
  S activationEnergy = S(0);  // J/mol, Arrhenius
  S c1 = S(0);                // -, WLF
  S c2 = S(0);                // K (a temperature difference), WLF
};

template <typename S>
struct BasicMeltLaw {
  LawKind kind = LawKind::PowerLawPlateau;
  // cross and carreau-yasuda
  S eta0 = S(0);    // Pa.s, viscosity at rest
  S lambda = S(0);  // s, time constant
  S n = S(1);       // -, power-law index (every law but the plateau law, whose index is plateauN)
  S etaInf = S(0);  // Pa.s, carreau-yasuda: viscosity at infinite shear rate
  S a = S(2);       // -, carreau-yasuda: transition exponent
  // power-law
  S K = S(0);       // Pa.s^n, consistency
  S etaMax = S(0);  // Pa.s, upper bound of the viscosity (required when n < 1)
  // power-law-plateau: the die's parameters 16-19 (Eta0, Gamma0, PowerN, GammaCr)
  S plateauEta0 = S(0);     // Pa.s, the viscosity at plateauGamma0
  S plateauGamma0 = S(0);   // 1/s
  S plateauN = S(0);        // -, the power-law index
  S plateauGammaCr = S(0);  // 1/s, where the plateau begins

  BasicTemperatureShift<S> shift;
};
using TemperatureShift = BasicTemperatureShift<double>;
using MeltLaw = BasicMeltLaw<double>;

// aT at the melt temperature (deg C); 1 without a shift.
template <typename S>
S ShiftFactor(const BasicTemperatureShift<S>& shift, S temperatureC) {
  using std::exp;
  using std::pow;
  switch (shift.kind) {
    case ShiftKind::None:
      return S(1);
    case ShiftKind::Arrhenius: {
      const S T = temperatureC + kCelsiusZeroInKelvin;
      const S Tref = shift.referenceC + kCelsiusZeroInKelvin;
      return exp(shift.activationEnergy / kGasConstant * (S(1) / T - S(1) / Tref));
    }
    case ShiftKind::Wlf: {
      const S dT = temperatureC - shift.referenceC;
      return pow(S(10), -shift.c1 * dT / (shift.c2 + dT));
    }
  }
  return S(1);
}

// Viscosity (Pa.s) at the reference temperature and shear rate gamma (1/s).
// The plateau law here is the slot rule's pure power law bounded by its
// plateau viscosity EtaCr; the die's own solver uses Rheology.h instead.
template <typename S>
S ReferenceViscosity(const BasicMeltLaw<S>& law, S gamma) {
  using std::pow;
  switch (law.kind) {
    case LawKind::PowerLawPlateau: {
      const S K = law.plateauEta0 / pow(law.plateauGamma0, law.plateauN - S(1));
      const S etaCr = K * pow(law.plateauGammaCr, law.plateauN - S(1));
      if (!(gamma > law.plateauGammaCr)) return etaCr;
      return K * pow(gamma, law.plateauN - S(1));
    }
    case LawKind::PowerLaw: {
      if (!(gamma > S(0))) return law.etaMax;
      const S eta = law.K * pow(gamma, law.n - S(1));
      return law.etaMax > S(0) && eta > law.etaMax ? law.etaMax : eta;
    }
    case LawKind::Cross:
      return law.eta0 / (S(1) + pow(law.lambda * gamma, S(1) - law.n));
    case LawKind::CarreauYasuda:
      return law.etaInf + (law.eta0 - law.etaInf) * pow(S(1) + pow(law.lambda * gamma, law.a), (law.n - S(1)) / law.a);
  }
  return S(0);
}

// Viscosity (Pa.s) at shear rate gamma (1/s) and shift factor aT.
template <typename S>
S Viscosity(const BasicMeltLaw<S>& law, S gamma, S aT) {
  return aT * ReferenceViscosity(law, aT * gamma);
}

}  // namespace tarnivel
