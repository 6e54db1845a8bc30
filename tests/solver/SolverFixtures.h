// Model states for the solver tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "solver/FieldTexts.h"
#include "solver/FloatingPoint.h"
#include "solver/Geometry.h"
#include "solver/InitialEstimate.h"
#include "solver/ModelState.h"
#include "solver/Rheology.h"

namespace tarnivel::test {

// The default case with some parameter texts changed, read as the window reads it.
using TextChanges = std::vector<std::pair<const char*, const char*>>;

inline ModelState CaseWith(const TextChanges& changes = {}) {
  FieldTexts texts = FieldTexts::Defaults();
  for (const auto& [name, text] : changes) texts.parameters[FindParameter(name)] = text;
  ModelState state;
  ReadDieInput(state.input, texts);
  return state;
}

// A state prepared up to the first sweep: geometry, run constants, initial
// pass and initial estimate.
inline RunConstants PrepareRun(ModelState& state) {
  DieGeometry(state);
  const RunConstants run = ComputeRunConstants(state.input);
  InitialPass(state, run);
  InitialEstimate(state, run);
  return run;
}

// Relative closeness for values that come out of different but equivalent
// formulas; model values (Real) and plain doubles alike.
inline ::testing::AssertionResult RelativelyNear(Real actualValue, Real expectedValue, double tolerance) {
  const double actual = actualValue.v;
  const double expected = expectedValue.v;
  const double scale = std::max(std::abs(expected), 1e-300);
  if (std::abs(actual - expected) <= tolerance * scale) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << actual << " differs from " << expected << " by more than " << tolerance
                                       << " relative";
}

}  // namespace tarnivel::test
