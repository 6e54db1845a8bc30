// Parameters 16-19 beside a material file: the one rule for every front end.
// The material's law replaces the die's own, so a parameter of that law named
// as well would be dropped without a word; it is refused instead.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "solver/Material.h"

namespace tarnivel {

// A parameter a run names, and what names it: an option ("--set"), a column
// ("column"), an argument.
struct NamedParameter {
  std::string by;
  int parameter = -1;  // index into kParameters; kTemperatureColumn and above are no parameters
};

// The first of `named` that a material replaces, or nullptr.
const NamedParameter* FirstMeltParameter(const std::vector<NamedParameter>& named);

// "BY NAME: with MATERIAL, parameters 16-19 (...) come from the material file",
// for the first of `named` that a material replaces; empty when none is.
// `material` says whose material it is ("--material", "a material file").
std::string MeltParameterRefusal(const std::vector<NamedParameter>& named, std::string_view material);

// "BY Rho: with MATERIAL, parameter 20 (Rho) comes from its density_g_per_cm3"
// when `material` (a material's display name) gives the density and `named`
// names Rho; empty otherwise.
std::string DensityRefusal(const std::vector<NamedParameter>& named, const Material& given, std::string_view material);

}  // namespace tarnivel
