// The two ways to solve a die; the same names everywhere (batch options, study
// files, Python).
#pragma once

#include <optional>
#include <string_view>

namespace tarnivel {

enum class SolveMode { Shooting, Precise };

// "shooting", "precise"
inline std::string_view SolveModeName(SolveMode mode) { return mode == SolveMode::Precise ? "precise" : "shooting"; }

inline std::optional<SolveMode> ParseSolveMode(std::string_view name) {
  if (name == "shooting") return SolveMode::Shooting;
  if (name == "precise") return SolveMode::Precise;
  return std::nullopt;
}

}  // namespace tarnivel
