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

void ReadDieInput(DieInput& input, const FieldTexts& texts, char decimalSeparator) {
  auto read = [&](int k) { input.*kParameters[k].member = TextToFloat(texts.parameters[k], decimalSeparator); };
  const int rho = FindParameter("Rho");
  for (int k = 0; k < rho; ++k) read(k);  // both zones, then Eta0, Gamma0, PowerN, GammaCr
  input.EtaCr = PlateauViscosity(input);
  for (int k = rho; k < kParameterCount; ++k) read(k);  // Rho, Qin
  input.Theta = CavityInclination(input);
  input.ResultFileName = texts.resultFileName;
  input.dieBody = texts.dieBody;
}

}  // namespace tarnivel
