#include "study/MeltRequest.h"

#include "solver/MeltParameters.h"
#include "solver/ModelState.h"
#include "study/CaseMaterial.h"

namespace tarnivel {

const NamedParameter* FirstMeltParameter(const std::vector<NamedParameter>& named) {
  for (const NamedParameter& n : named) {
    if (n.parameter >= 0 && n.parameter < kParameterCount && IsMeltParameter(n.parameter)) return &n;
  }
  return nullptr;
}

std::string MeltParameterRefusal(const std::vector<NamedParameter>& named, std::string_view material) {
  const NamedParameter* melt = FirstMeltParameter(named);
  if (melt == nullptr) return "";
  return melt->by + " " + std::string(kParameters[melt->parameter].name) + ": with " + std::string(material) + ", " +
         kMeltParametersFromFile;
}

std::string DensityRefusal(const std::vector<NamedParameter>& named, const Material& given, std::string_view material) {
  if (!given.density) return "";
  for (const NamedParameter& n : named) {
    if (n.parameter >= 0 && n.parameter < kParameterCount && kParameters[n.parameter].name == "Rho") {
      return n.by + " Rho: with " + std::string(material) + ", parameter 20 (Rho) comes from the material file's " +
             std::string(kMaterialPropertyKeys[0].key);
    }
  }
  return "";
}

}  // namespace tarnivel
