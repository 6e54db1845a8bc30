// Unit and meaning of each of the 21 parameters, in canonical order, for the
// front ends' help texts and parameter tables.
#pragma once

#include <array>
#include <string_view>

#include "ModelState.h"

namespace tarnivel {

struct ParameterDescription {
  std::string_view unit;
  std::string_view meaning;
};

inline constexpr std::array<ParameterDescription, kParameterCount> kParameterDescriptions{{
    {"cm2", "cross-sectional area of cavity 1 at the inlet end"},
    {"-", "taper exponent of the cavity-1 area"},
    {"cm", "perimeter of cavity 1 at the inlet end"},
    {"cm", "length of slot 1 at the inlet end"},
    {"cm", "length of slot 1 at the far end"},
    {"cm", "die width"},
    {"cm", "gap of slot 1"},
    {"-", "shape factor for viscous friction of cavity 1"},
    {"-", "shape factor for inertia of cavity 1"},
    {"cm2", "cross-sectional area of cavity 2"},
    {"cm", "perimeter of cavity 2"},
    {"cm", "length of slot 2"},
    {"cm", "gap of slot 2"},
    {"-", "shape factor for viscous friction of cavity 2"},
    {"-", "shape factor for inertia of cavity 2"},
    {"Pa.s", "reference viscosity"},
    {"1/s", "reference shear rate"},
    {"-", "power-law index n"},
    {"1/s", "critical shear rate"},
    {"g/cm3", "density"},
    {"cm3/s", "flow rate entering cavity 1"},
}};

}  // namespace tarnivel
