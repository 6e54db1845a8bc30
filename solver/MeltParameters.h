// The quantities of a melt a derivative can be taken with respect to: the
// law's parameters, its shift's and the melt temperature; their names in a
// material file and their numbers in a law.
#pragma once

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
