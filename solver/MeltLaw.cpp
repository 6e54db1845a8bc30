#include "solver/MeltLaw.h"

#include <array>
#include <utility>

namespace tarnivel {

namespace {

constexpr std::array<std::pair<LawKind, std::string_view>, 5> kLawNames{{
    {LawKind::PowerLawPlateau, "power-law-plateau"},
    {LawKind::PowerLaw, "power-law"},
    {LawKind::Cross, "cross"},
    {LawKind::CarreauYasuda, "carreau-yasuda"},
    {LawKind::CrossWlf, "cross-wlf"},
}};

constexpr std::array<std::pair<ShiftKind, std::string_view>, 3> kShiftNames{{
    {ShiftKind::None, "none"},
    {ShiftKind::Arrhenius, "arrhenius"},
    {ShiftKind::Wlf, "wlf"},
}};

template <typename Kind, std::size_t N>
std::string_view NameOf(const std::array<std::pair<Kind, std::string_view>, N>& names, Kind kind) {
  for (const auto& [k, name] : names) {
    if (k == kind) return name;
  }
  return {};
}

template <typename Kind, std::size_t N>
std::optional<Kind> KindOf(const std::array<std::pair<Kind, std::string_view>, N>& names, std::string_view name) {
  for (const auto& [k, text] : names) {
    if (text == name) return k;
  }
  return std::nullopt;
}

}  // namespace

std::string_view LawName(LawKind law) { return NameOf(kLawNames, law); }
std::string_view ShiftName(ShiftKind shift) { return NameOf(kShiftNames, shift); }
std::optional<LawKind> ParseLawName(std::string_view name) { return KindOf(kLawNames, name); }
std::optional<ShiftKind> ParseShiftName(std::string_view name) { return KindOf(kShiftNames, name); }

}  // namespace tarnivel
