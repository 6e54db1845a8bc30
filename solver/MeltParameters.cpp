#include "solver/MeltParameters.h"

#include <cmath>

namespace tarnivel {

std::vector<MeltParameter> MeltParameters(const MeltLaw& law) {
  using P = MeltParameter;
  std::vector<MeltParameter> out;
  switch (law.kind) {
    case LawKind::PowerLawPlateau:
      out = {P::PlateauEta0, P::PlateauGamma0, P::PlateauPowerN, P::PlateauGammaCr};
      break;
    case LawKind::PowerLaw:
      out = {P::K, P::N, P::EtaMax};
      break;
    case LawKind::Cross:
      out = {P::Eta0, P::Lambda, P::N};
      break;
    case LawKind::CarreauYasuda:
      out = {P::Eta0, P::Lambda, P::N, P::EtaInf, P::A};
      break;
  }
  switch (law.shift.kind) {
    case ShiftKind::None:
      break;
    case ShiftKind::Arrhenius:
      out.insert(out.end(), {P::ReferenceC, P::ActivationEnergy});
      break;
    case ShiftKind::Wlf:
      out.insert(out.end(), {P::ReferenceC, P::C1, P::C2});
      break;
  }
  out.push_back(P::Temperature);
  return out;
}

std::string_view MeltParameterName(MeltParameter parameter) {
  using P = MeltParameter;
  switch (parameter) {
    case P::None:
      return "";
    case P::Eta0:
      return "eta0";
    case P::Lambda:
      return "lambda";
    case P::N:
      return "n";
    case P::EtaInf:
      return "eta_inf";
    case P::A:
      return "a";
    case P::K:
      return "K";
    case P::EtaMax:
      return "eta_max";
    case P::PlateauEta0:
      return "Eta0";
    case P::PlateauGamma0:
      return "Gamma0";
    case P::PlateauPowerN:
      return "PowerN";
    case P::PlateauGammaCr:
      return "GammaCr";
    case P::ReferenceC:
      return "reference_C";
    case P::ActivationEnergy:
      return "activation_energy_J_per_mol";
    case P::C1:
      return "C1";
    case P::C2:
      return "C2";
    case P::Temperature:
      return "temperature";
  }
  return "";
}

double& MeltParameterNumber(MeltLaw& law, double& temperatureC, MeltParameter parameter) {
  using P = MeltParameter;
  switch (parameter) {
    case P::Eta0:
      return law.eta0;
    case P::Lambda:
      return law.lambda;
    case P::N:
      return law.n;
    case P::EtaInf:
      return law.etaInf;
    case P::A:
      return law.a;
    case P::K:
      return law.K;
    case P::EtaMax:
      return law.etaMax;
    case P::PlateauEta0:
      return law.Eta0;
    case P::PlateauGamma0:
      return law.Gamma0;
    case P::PlateauPowerN:
      return law.PowerN;
    case P::PlateauGammaCr:
      return law.GammaCr;
    case P::ReferenceC:
      return law.shift.referenceC;
    case P::ActivationEnergy:
      return law.shift.activationEnergy;
    case P::C1:
      return law.shift.c1;
    case P::C2:
      return law.shift.c2;
    case P::Temperature:
    case P::None:
      break;
  }
  return temperatureC;
}

double MeltParameterValue(const MeltLaw& law, double temperatureC, MeltParameter parameter) {
  if (parameter == MeltParameter::None) return 0.0;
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
      if (parameter == P::Temperature) return -ln10 * shift.c1 * shift.c2 / (d * d);
      if (parameter == P::ReferenceC) return ln10 * shift.c1 * shift.c2 / (d * d);
      return 0.0;
    }
  }
  return 0.0;
}

}  // namespace tarnivel
