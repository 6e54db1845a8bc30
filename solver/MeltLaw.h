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
//
// The shifts, T the melt temperature and T_ref = reference_C (deg C):
//   arrhenius: aT = exp(E / R (1 / (T + 273.15) - 1 / (T_ref + 273.15))), the natural base;
//   wlf:       aT = 10^(-C1 (T - T_ref) / (C2 + T - T_ref)), base 10 (C1 is the base-10
//              constant, ln 10 times smaller than the natural-base one).
//
// The Cross-WLF law of material databases (cross-wlf) carries its own
// temperature and pressure dependence, with the melt temperature T in kelvin
// (deg C + 273.15) and the gauge pressure p in Pa:
//   eta0(T, p) = D1 exp(-A1 (T - T*) / (A2 + D3 p + T - T*)),  T* = D2 + D3 p,
//   eta(gamma, T, p) = eta0 / (1 + (eta0 gamma / tau*)^(1 - n)),
// the natural base (A1 = ln 10 C1).  At fixed T and p it is the Cross law
// with eta0(T, p) and lambda = eta0(T, p) / tau*: its reference state is
// T = D2, p = 0 (eta0 = D1, lambda = D1 / tau*), and
//   aT(T, p) = eta0(T, p) / D1
// its shift factor, with which eta = aT eta_ref(aT gamma) as for every law.
// With D3 = 0 it is the Cross law with a WLF shift about D2 (reference_C =
// D2 - 273.15, C1 = A1 / ln 10, C2 = A2).
#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <string_view>

namespace tarnivel {

enum class LawKind { PowerLawPlateau, PowerLaw, Cross, CarreauYasuda, CrossWlf };
enum class ShiftKind { None, Arrhenius, Wlf };

// The names of material files and of the command line.
std::string_view LawName(LawKind law);  // "power-law-plateau", "power-law", "cross", "carreau-yasuda", "cross-wlf"
std::string_view ShiftName(ShiftKind shift);  // "none", "arrhenius", "wlf"
std::optional<LawKind> ParseLawName(std::string_view name);
std::optional<ShiftKind> ParseShiftName(std::string_view name);

// Every law's formula and the shifts' conventions as the programs' help shows
// them (the README says the same).
inline constexpr char kMeltLawFormulas[] =
    R"(Melt laws (eta in Pa.s, gamma the shear rate in 1/s):
  power-law-plateau  eta = Eta0 (gamma / Gamma0)^(PowerN - 1), in the cavities
                     constant below GammaCr (the die's parameters 16-19)
  power-law          eta = K gamma^(n - 1), at most eta_max
  cross              eta = eta0 / (1 + (lambda gamma)^(1 - n))
  carreau-yasuda     eta = eta_inf + (eta0 - eta_inf)
                           (1 + (lambda gamma)^a)^((n - 1) / a)
  cross-wlf          eta = eta0 / (1 + (eta0 gamma / tau*)^(1 - n)), with
                     eta0 = D1 exp(-A1 (T - T*) / (A2 + D3 p + T - T*)),
                     T* = D2 + D3 p, T the melt temperature in K (C + 273.15),
                     p the local pressure in Pa; natural base; its own
                     temperature dependence (no [temperature] shift)
Temperature shifts ([temperature] table), eta(gamma, T) = aT eta_ref(aT gamma),
about T_ref = reference_C:
  arrhenius  aT = exp(E / R (1 / T - 1 / T_ref)), T and T_ref in K, natural base
  wlf        aT = 10^(-C1 (T - T_ref) / (C2 + T - T_ref)), base 10 (C1 of
             log10 aT; a natural-base constant is ln 10 = 2.303 times larger)
)";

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
  // cross-wlf (its index is n; no separate shift)
  S tauStar = S(0);  // Pa, the stress of the transition to shear thinning
  S d1 = S(0);       // Pa.s, eta0 at T = D2, p = 0
  S d2 = S(0);       // K, T* at p = 0
  S d3 = S(0);       // K/Pa, the rise of T* with pressure
  S a1 = S(0);       // -, natural-base WLF constant
  S a2 = S(0);       // K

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

// The cross-wlf law's viscosity at rest (Pa.s) at the melt temperature T (K)
// and pressure p (Pa), as the law is written.
template <typename S>
S CrossWlfRestViscosity(const BasicMeltLaw<S>& law, S temperatureK, S pressure) {
  using std::exp;
  const S Tstar = law.d2 + law.d3 * pressure;
  return law.d1 * exp(-law.a1 * (temperatureK - Tstar) / (law.a2 + law.d3 * pressure + temperatureK - Tstar));
}

// A law's shift factor at the melt temperature (deg C) and pressure (Pa):
// the shift's aT, or the cross-wlf law's eta0(T, p) / D1.
template <typename S>
S LawShiftFactor(const BasicMeltLaw<S>& law, S temperatureC, S pressure = S(0)) {
  if (law.kind != LawKind::CrossWlf) return ShiftFactor(law.shift, temperatureC);
  return CrossWlfRestViscosity(law, temperatureC + kCelsiusZeroInKelvin, pressure) / law.d1;
}

// The Cross law with a WLF shift that a cross-wlf law is at D3 = 0 (above);
// with D3 != 0 its pressure dependence is left out.
inline BasicMeltLaw<double> CrossWlfAsCross(const BasicMeltLaw<double>& law) {
  BasicMeltLaw<double> cross;
  cross.kind = LawKind::Cross;
  cross.eta0 = law.d1;
  cross.lambda = law.d1 / law.tauStar;
  cross.n = law.n;
  cross.shift.kind = ShiftKind::Wlf;
  cross.shift.referenceC = law.d2 - kCelsiusZeroInKelvin;
  cross.shift.c1 = law.a1 / std::log(10.0);
  cross.shift.c2 = law.a2;
  return cross;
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
    case LawKind::CrossWlf:  // at T = D2, p = 0
      return law.d1 / (S(1) + pow(law.d1 * gamma / law.tauStar, S(1) - law.n));
  }
  return S(0);
}

// Viscosity (Pa.s) at shear rate gamma (1/s) and shift factor aT.
template <typename S>
S Viscosity(const BasicMeltLaw<S>& law, S gamma, S aT) {
  return aT * ReferenceViscosity(law, aT * gamma);
}

}  // namespace tarnivel
