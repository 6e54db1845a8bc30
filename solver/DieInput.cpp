#include "solver/FieldTexts.h"
#include "solver/FloatingPoint.h"
#include "solver/NumberText.h"

namespace tarnivel {

int FindParameter(std::string_view name) {
  for (int k = 0; k < kParameterCount; ++k) {
    if (kParameters[k].name == name) return k;
  }
  return -1;
}

FieldTexts FieldTexts::Defaults() {
  FieldTexts texts;
  for (int k = 0; k < kParameterCount; ++k) texts.parameters[k] = std::string(kParameters[k].defaultText);
  texts.resultFileName = std::string(kDefaultResultFileName);
  return texts;
}

// The power-law viscosity at the critical shear rate: there the two laws of the melt meet.
Real PlateauViscosity(const DieInput& in) {
  const Real nMinus1 = in.PowerN - 1.0;
  const Real consistency = in.Eta0 / Power(in.Gamma0, nMinus1);
  return consistency * Power(in.GammaCr, nMinus1);
}

Real CavityInclination(const DieInput& in) { return ArcTan((in.Lin1 - in.Lend1) / in.W); }

void ReadDieInput(DieInput& input, const FieldTexts& texts, char decimalSeparator) {
  auto read = [&](int k) { input.*kParameters[k].member = TextToFloat(texts.parameters[k], decimalSeparator); };
  const int rho = FindParameter("Rho");
  for (int k = 0; k < rho; ++k) read(k);  // both zones, then Eta0, Gamma0, PowerN, GammaCr
  input.EtaCr = PlateauViscosity(input);
  for (int k = rho; k < kParameterCount; ++k) read(k);  // Rho, Qin
  input.Theta = CavityInclination(input);
  input.ResultFileName = texts.resultFileName;
}

}  // namespace tarnivel
