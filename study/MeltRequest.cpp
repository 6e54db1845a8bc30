#include "study/MeltRequest.h"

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

}  // namespace tarnivel
