// The callers' side of the input: the texts of a calculation and their reading
// into the model's DieInput.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "solver/Material.h"
#include "solver/ModelState.h"

namespace tarnivel {

class DieBodyFiles;  // DieBody.h

// The 22 texts of a calculation: the 21 parameter texts in canonical order
// and the result file name; and for a melt of its own the path of its
// material file and the melt temperature's text (deg C), both empty for the
// die's own law (the front ends read them: ReadDieInput does not).  The texts
// are the record that reproduces a case; beside them travel the materials
// their paths name, read once at the run's edge.
struct FieldTexts {
  std::array<std::string, kParameterCount> parameters;
  std::string resultFileName;
  std::string material;     // a material file; empty: parameters 16-19 are the melt
  std::string temperature;  // deg C; empty: the material's reference temperature
  // The run's material files by path, each read once (study/CaseMaterial.h):
  // `material` is looked up here; null when the edge read none.
  std::shared_ptr<const MaterialFiles> materials;
  std::string dieBodyFile;  // a die-body file; empty: a rigid die
  // The die body dieBodyFile names, read once at the run's edge
  // (report/DieBodyFile.h) and given to every case made from these texts;
  // null for a rigid die.
  std::shared_ptr<const DieBody> dieBody;
  // A --cases file's die_body column: every file it names, read once each
  // (DieBody.h); a case of the list takes its body from here.  Null without one.
  std::shared_ptr<const DieBodyFiles> dieBodies;
  std::string thermalFile;  // a thermal file; empty: the melt at one temperature
  // The heater zones thermalFile names, read and completed with the melt's
  // heat once at the run's edge (report/ThermalFile.h); null without one.
  std::shared_ptr<const ThermalSetup> thermal;
  // Its numbers given as parameters (--set, a study's column): the index of
  // FindThermalParameter (Thermal.h) and the text, applied in order.
  std::vector<std::pair<int, std::string>> thermalTexts;

  static FieldTexts Defaults();
};

// Converts and stores the parameters one by one in the window's reading order
// (zone 1, zone 2, Eta0..GammaCr, EtaCr, Rho, Qin, Theta, file name).  A text
// that is not a number throws ConversionError and a fault in EtaCr or Theta
// throws FloatingPointFault; everything stored before stays, everything after
// keeps its previous value.
void ReadDieInput(DieInput& input, const FieldTexts& texts, char decimalSeparator = '.');

// The two constants ReadDieInput derives from the parameters, for a die of any
// scalar.

// EtaCr, Pa.s: the power-law viscosity at the critical shear rate, where the
// two laws of the melt meet.
template <typename T>
T PlateauViscosity(const BasicDieInput<T>& in) {
  const T nMinus1 = in.PowerN - 1.0;
  const T consistency = in.Eta0 / Power(in.Gamma0, nMinus1);
  return consistency * Power(in.GammaCr, nMinus1);
}

// Theta, rad: arctan((Lin1 - Lend1) / W).
template <typename T>
T CavityInclination(const BasicDieInput<T>& in) {
  return ArcTan((in.Lin1 - in.Lend1) / in.W);
}

}  // namespace tarnivel
