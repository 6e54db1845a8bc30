/*
 * Looks up a melt law's parameters through the key tables and gives the logarithmic slopes of its
 * shift factor. The kind of the law and of its shift select the tables, which fix the order of the
 * parameter list; values are read and written through the member that LawMember finds. The slopes
 * are analytic derivatives of the expressions in MeltLaw.h, so a change to a shift formula there
 * must be repeated here.
 */
#include "solver/MeltParameters.h"

#include <cmath>

namespace tarnivel {

std::span<const MeltKey> LawKeys(LawKind law) {
  switch (law) {
    case LawKind::PowerLawPlateau:
      return kPlateauKeys;
    case LawKind::PowerLaw:
      return kPowerLawKeys;
    case LawKind::Cross:
      return kCrossKeys;
    case LawKind::CarreauYasuda:
      return kCarreauYasudaKeys;
    case LawKind::CrossWlf:
      return kCrossWlfKeys;
  }
  return {};
}

std::span<const MeltKey> ShiftKeys(ShiftKind shift) {
  switch (shift) {
    case ShiftKind::None:
      return {};
    case ShiftKind::Arrhenius:
      return kArrheniusKeys;
    case ShiftKind::Wlf:
      return kWlfKeys;
  }
  return {};
}

std::vector<MeltParameter> MeltParameters(const MeltLaw& law) {
  std::vector<MeltParameter> out;
  for (const MeltKey& k : LawKeys(law.kind)) out.push_back(k.parameter);
  for (const MeltKey& k : ShiftKeys(law.shift.kind)) out.push_back(k.parameter);
  out.push_back(MeltParameter::Temperature);
  return out;
}

std::string_view MeltParameterName(MeltParameter parameter) {
  if (parameter == MeltParameter::Temperature) return "temperature";
  // Every parameter once: the Cross law's keys are Carreau-Yasuda's first three.
  for (const auto keys : {std::span<const MeltKey>(kPlateauKeys), std::span<const MeltKey>(kPowerLawKeys),
                          std::span<const MeltKey>(kCarreauYasudaKeys), std::span<const MeltKey>(kWlfKeys),
                          std::span<const MeltKey>(kArrheniusKeys), std::span<const MeltKey>(kCrossWlfKeys)}) {
    for (const MeltKey& k : keys) {
      if (k.parameter == parameter) return k.key;
    }
  }
  return "";
}

// LawMember returns null for the temperature and for None, so both fall through to the caller's
// temperatureC. Writing through the result for None would therefore change the temperature.
double& MeltParameterNumber(MeltLaw& law, double& temperatureC, MeltParameter parameter) {
  double* member = LawMember(law, parameter);
  return member ? *member : temperatureC;
}

double MeltParameterValue(const MeltLaw& law, double temperatureC, MeltParameter parameter) {
  // Caught first, because MeltParameterNumber would answer None with the temperature.
  if (parameter == MeltParameter::None) return 0.0;
  // The copy gives MeltParameterNumber the mutable law it asks for; the number is returned by
  // value before the copy dies.
  MeltLaw copy = law;
  return MeltParameterNumber(copy, temperatureC, parameter);
}

double ShiftLogSlope(const TemperatureShift& shift, double temperatureC, MeltParameter parameter) {
  using P = MeltParameter;
  switch (shift.kind) {
    case ShiftKind::None:
      return 0.0;
    case ShiftKind::Arrhenius: {
      // ln aT = E / R (1 / T - 1 / T_ref), absolute temperatures.
      const double T = temperatureC + kCelsiusZeroInKelvin;
      const double Tref = shift.referenceC + kCelsiusZeroInKelvin;
      const double E = shift.activationEnergy;
      if (parameter == P::ActivationEnergy) return (1.0 / T - 1.0 / Tref) / kGasConstant;
      // For E = 50000 J/mol at 200 C, T = 473.15 K and the slope is -0.0269: aT falls by about 2.7
      // % per degree.
      if (parameter == P::Temperature) return -E / (kGasConstant * T * T);
      if (parameter == P::ReferenceC) return E / (kGasConstant * Tref * Tref);
      return 0.0;
    }
    case ShiftKind::Wlf: {
      // ln aT = -ln 10 C1 dT / (C2 + dT), dT = T - T_ref.
      const double dT = temperatureC - shift.referenceC;
      const double d = shift.c2 + dT;
      const double ln10 = std::log(10.0);
      if (parameter == P::C1) return -ln10 * dT / d;
      if (parameter == P::C2) return ln10 * shift.c1 * dT / (d * d);
      // At T = T_ref this is -ln 10 C1 / C2; C1 = 10 and C2 = 100 give -0.23 per degree. The
      // reference temperature enters only through dT, hence the opposite sign below.
      if (parameter == P::Temperature) return -ln10 * shift.c1 * shift.c2 / (d * d);
      if (parameter == P::ReferenceC) return ln10 * shift.c1 * shift.c2 / (d * d);
      return 0.0;
    }
  }
  return 0.0;
}

}  // namespace tarnivel

namespace tarnivel {

double LawShiftLogSlope(const MeltLaw& law, double temperatureC, double pressure, MeltParameter parameter) {
  using P = MeltParameter;
  if (law.kind != LawKind::CrossWlf) {
    return parameter == P::None ? 0.0 : ShiftLogSlope(law.shift, temperatureC, parameter);
  }
  // ln aT = -A1 X / Y, X = T - D2 - D3 p, Y = A2 + T - D2 (D3 p leaves the denominator).
  const double T = temperatureC + kCelsiusZeroInKelvin;
  const double X = T - law.d2 - law.d3 * pressure;
  const double Y = law.a2 + T - law.d2;
  switch (parameter) {
    case P::None:
      // None stands for the pressure here: this is d ln aT / dp, with p only in X. The other laws'
      // shifts have no pressure term and return 0 for it above.
      return law.a1 * law.d3 / Y;
    case P::A1:
      return -X / Y;
    case P::A2:
      return law.a1 * X / (Y * Y);
    case P::D2:
      // D2 lowers X and Y alike, which leaves Y - X = A2 + D3 p in the numerator. The temperature
      // raises both, so its slope is the negative.
      return law.a1 * (Y - X) / (Y * Y);
    case P::D3:
      return law.a1 * pressure / Y;
    case P::Temperature:
      return -law.a1 * (Y - X) / (Y * Y);
    default:
      return 0.0;
  }
}

}  // namespace tarnivel
