// The warnings that travel with a case that has a material: where the die
// works outside the data its law was fitted to, and values of the material
// or the melt temperature that look like a slip of unit.  Every run kind
// computes them here, so a single case, a study's `warnings` column, an
// optimiser's trace and the Python tables say the same words.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "solver/FieldTexts.h"
#include "solver/Material.h"
#include "solver/ModelState.h"
#include "solver/RunSolver.h"

namespace tarnivel {

// The bounds of the plausibility checks.
inline constexpr double kLowestActivationEnergy = 5e3;     // J/mol
inline constexpr double kHighestActivationEnergy = 400e3;  // J/mol
inline constexpr double kLowestMeltTemperatureC = -50;
inline constexpr double kHighestMeltTemperatureC = 450;
inline constexpr double kHighestWlfC1 = 30;

// Values of the law or of the melt temperature a melt hardly has, each with
// the slip that likely gave it ("... 593.15 C is above 450 C: kelvin typed as
// Celsius? 593.15 K is 320 C").  Empty when none is doubtful.
std::vector<std::string> PlausibilityWarnings(const MeltLaw& law, double temperatureC);

// The melt temperature against the fitted data's temperatures, when the
// material states them: how far outside, in C.  Empty when inside.
std::string FitTemperatureWarning(const Material& material, double temperatureC);

// One part of the die (a cavity or a slot) that runs outside the fitted
// shear rates: its rates there reduced to the reference temperature (aT
// times the rate, as the fit saw them), how far outside in decades, and the
// share of the die's pressure drop spent there.
struct RangeExcursion {
  std::string part;       // "cavity 1", "slot 1", "cavity 2", "slot 2"
  bool below = true;      // below the data's lowest rate (else above the highest)
  int intervals = 0;      // how many of the part's 100 intervals are outside
  int firstInterval = 0;  // 1-based
  int lastInterval = 0;
  double farthestRate = 0;   // 1/s at the reference temperature: the lowest (below) or highest (above)
  double decades = 0;        // log10 of the distance from the data's end; infinite for a rate of 0
  double pressureShare = 0;  // 0..1 of the die's pressure drop
};

// The parts of a solved die outside `fit`, every interval of both cavities and
// both slots looked at.  The share of the pressure drop is of the work the
// pressure does on the melt: a cavity interval's flow times the fall of
// pressure along it, a slot interval's leak flow times the difference across
// it (slot 2 to the exit, at 0), divided by their sum over the die, so that a
// part's share is the share of the entrance pressure the melt passing there
// spends there.
std::vector<RangeExcursion> FitRangeExcursions(const ModelState& state, const FitRange& fit, double shiftFactor);
std::string ExcursionText(const RangeExcursion& excursion, const FitRange& fit);

// Every warning of a case with a material: the plausibility checks and the
// fitted temperatures always, the shear rates when `solved` (the state holds
// a converged solution).  Empty for a case without a material, or whose
// material or temperature cannot be used (its failure says why).
std::vector<std::string> CaseWarnings(const FieldTexts& texts, const ModelState* solved);

// The warnings as one text, "; " between them, for a CSV cell (no warning
// holds a semicolon itself, so the text splits back into them).
std::string WarningsText(const std::vector<std::string>& warnings);

// The summary of a run of many cases with a material: how many were warned
// about, and the first of them with its warnings.
class WarningTally {
 public:
  // Case `name` ("case 3", "point nominal", "sample 12") and its result's warnings.
  void Add(const std::string& name, const std::string& warnings);
  std::size_t warned() const { return warned_; }
  // "Warnings: 3 of 40 cases (each in the warnings column of the CSV); the first, case 2: ..."
  // in `what`'s words ("cases", "points", "samples"); empty when none was warned about.
  std::string Text(std::string_view what) const;

 private:
  std::size_t total_ = 0;
  std::size_t warned_ = 0;
  std::string first_;
  std::string firstWarnings_;
};

// A failed case whose melt is the likely cause: the shift factor more than a
// hundredfold from 1, a doubtful value, the temperature outside the fitted
// ones, or a fault (overflow, not a number) while the melt was set.  Then the
// failure's `message` gains what the melt was: the law, the temperature, the
// shift factor and the fitted range.  Nothing changes for other failures.
void NameTheMelt(std::string& message, const FieldTexts& texts, bool whileSettingMelt);

}  // namespace tarnivel
